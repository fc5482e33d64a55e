// Parsing and applying registrar scripts.
#include "platform/com/Registrar.h"

#include "platform/registry/RegKey.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Turns a registrar script into registry changes. Run expands the %NAME% marks, Parser reads the
// result into a tree of roots, keys and values, and only then do RegisterKey or UnregisterKey walk
// that tree. All reading goes through Next, which moves one cursor and sets one flag telling
// whether the last word was quoted, so that flag has to be tested before another word is read.
// Registering works from parent to child, unregistering from child to parent. Bad text ends as
// E_INVALIDARG, a registry failure as the HRESULT of the first error.
struct ScriptValue
{
    std::string name; // empty: the key's default value
    char type = 's';  // s, d or b
    std::string data; // text, or the raw bytes of d and b
};

struct ScriptKey
{
    enum class Mode
    {
        Plain,
        NoRemove,
        ForceRemove,
        Delete,
    };
    Mode mode = Mode::Plain;
    std::string name;
    std::vector<ScriptValue> values; // the default value first, when given
    std::vector<ScriptKey> children;
};

struct ScriptRoot
{
    // Has no default, so the struct is usable only after RootOf has returned true; Script drops it
    // otherwise.
    plat::RegHive hive;
    std::string base; // the key under the hive that stands for the root
    std::vector<ScriptKey> keys;
};

class Parser
{
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // Next returns false both at the end of the text and on an unterminated quote, and m_ok tells
    // the two apart. An empty text thus succeeds with no roots.
    bool Script(std::vector<ScriptRoot>& roots, RegScope classes)
    {
        std::string word;
        while (Next(word)) {
            ScriptRoot root;
            if (!RootOf(word, classes, root) || !Expect("{") || !Keys(root.keys))
                return false;
            roots.push_back(std::move(root));
        }
        return m_ok;
    }

private:
    static bool RootOf(const std::string& word, RegScope classes, ScriptRoot& root)
    {
        const std::string upper = Upper(word);
        if (upper == "HKCR" || upper == "HKEY_CLASSES_ROOT") {
            root.hive = CClassRegistrar::HiveOf(classes);
            root.base = CClassRegistrar::RootOf(classes);
        } else if (upper == "HKLM" || upper == "HKEY_LOCAL_MACHINE") {
            root.hive = plat::RegHive::LocalMachine;
        } else if (upper == "HKCU" || upper == "HKEY_CURRENT_USER") {
            root.hive = plat::RegHive::CurrentUser;
        } else {
            return false;
        }
        return true;
    }

    static std::string Upper(std::string text)
    {
        // toupper is undefined for negative values other than EOF, hence the step through unsigned
        // char.
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    // Keys up to the closing brace of their root.
    bool Keys(std::vector<ScriptKey>& keys)
    {
        // At the end of the text Peek finds no brace and Key fails, so a root without its closing
        // brace is an error, not an endless loop.
        for (;;) {
            if (Peek("}")) {
                Skip();
                return true;
            }
            ScriptKey key;
            if (!Key(key))
                return false;
            keys.push_back(std::move(key));
        }
    }

    // [NoRemove|ForceRemove|Delete] name [= type value] [{ body }]
    bool Key(ScriptKey& key)
    {
        std::string word;
        if (!Next(word))
            return false;
        // The flag belongs to the word just read. A quoted 'Delete' leaves upper empty and stays a
        // name, which is how a key called like a modifier is written.
        const std::string upper = m_quoted ? std::string() : Upper(word);
        if (upper == "NOREMOVE" || upper == "FORCEREMOVE" || upper == "DELETE") {
            key.mode = upper == "NOREMOVE"      ? ScriptKey::Mode::NoRemove
                       : upper == "FORCEREMOVE" ? ScriptKey::Mode::ForceRemove
                                                : ScriptKey::Mode::Delete;
            if (!Next(word))
                return false;
        }
        // Has to come before the Peek calls below, which overwrite m_quoted.
        if (!Name(word))
            return false;
        key.name = word;
        if (Peek("=")) {
            Skip();
            ScriptValue value;
            if (!Value(value))
                return false;
            key.values.push_back(std::move(value));
        }
        if (!Peek("{"))
            return true;
        Skip();
        return Body(key);
    }

    // A key's braces: named values and subkeys, up to the closing brace.
    bool Body(ScriptKey& key)
    {
        for (;;) {
            if (Peek("}")) {
                Skip();
                return true;
            }
            // A value and a subkey can be told apart only after reading a word, so the position is
            // kept for Key to start again from it.
            const size_t mark = m_at;
            std::string word;
            if (!Next(word))
                return false;
            if (!m_quoted && Upper(word) == "VAL") {
                ScriptValue value;
                if (!Next(value.name) || !Name(value.name) || !Expect("=") || !Value(value))
                    return false;
                key.values.push_back(std::move(value));
                continue;
            }
            m_at = mark;
            ScriptKey child;
            if (!Key(child))
                return false;
            key.children.push_back(std::move(child));
        }
    }

    void Skip()
    {
        std::string word;
        Next(word);
    }

    // Bare punctuation is no name, quoted punctuation is. Relies on m_quoted, so word must be the
    // one Next returned last.
    bool Name(const std::string& word) const
    {
        return m_quoted || (word != "{" && word != "}" && word != "=");
    }

    bool Value(ScriptValue& value)
    {
        std::string type;
        std::string data;
        // The type must be one bare letter. m_quoted is tested before the data is read, because
        // that read resets it.
        if (!Next(type) || m_quoted || type.size() != 1 || !Next(data))
            return false;
        value.type = static_cast<char>(std::tolower(static_cast<unsigned char>(type[0])));
        if (value.type == 's') {
            value.data = data;
            return true;
        }
        if (value.type == 'd') {
            char* end = nullptr;
            // Base 0 takes decimal, hex and octal: 16, 0x10 and 020 all give 16. The end pointer
            // catches trailing characters; empty data needs its own test, since there *end is zero
            // as well.
            const unsigned long long n = std::strtoull(data.c_str(), &end, 0);
            if (data.empty() || *end || n > 0xFFFFFFFFull)
                return false;
            // Low byte first, whatever the machine's own order: 258 (0x102) is stored as 02 01 00
            // 00.
            for (int i = 0; i < 4; ++i)
                value.data.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
            return true;
        }
        if (value.type == 'b') {
            // Two digits make a byte (4D is 4 * 16 + 13 = 77), so an odd count fails. Empty data
            // passes and gives no bytes.
            if (data.size() % 2)
                return false;
            for (size_t i = 0; i < data.size(); i += 2) {
                const int hi = plat::guid_detail::HexDigit(data[i]);
                const int lo = plat::guid_detail::HexDigit(data[i + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                value.data.push_back(static_cast<char>(hi * 16 + lo));
            }
            return true;
        }
        return false;
    }

    bool Expect(const char* token)
    {
        std::string word;
        return Next(word) && !m_quoted && word == token;
    }

    // Puts back only the cursor: afterwards m_quoted describes the peeked word, and an
    // unterminated quote has already cleared m_ok.
    bool Peek(const char* token)
    {
        const size_t mark = m_at;
        std::string word;
        const bool found = Next(word) && !m_quoted && word == token;
        m_at = mark;
        return found;
    }

    // The next word: a brace, '=', a 'quoted' text or a bare word. False at the end or on an
    // unterminated quote (which also fails the script).
    bool Next(std::string& word)
    {
        word.clear();
        m_quoted = false;
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        if (m_at >= m_text.size())
            return false;
        const char c = m_text[m_at];
        // A brace opening a block stands alone; one that starts a word belongs to a {GUID} name.
        const bool lone = m_at + 1 >= m_text.size() || std::isspace(static_cast<unsigned char>(m_text[m_at + 1]));
        // An opening brace is a token only before white space or the end: { CLSID } is three
        // tokens, {CB5D} is one bare word.
        if ((c == '{' && lone) || c == '}' || c == '=') {
            word = c;
            ++m_at;
            return true;
        }
        if (c == '\'') {
            m_quoted = true;
            for (++m_at; m_at < m_text.size(); ++m_at) {
                if (m_text[m_at] != '\'') {
                    word.push_back(m_text[m_at]);
                    continue;
                }
                if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'') {
                    word.push_back('\'');
                    ++m_at;
                    continue;
                }
                ++m_at;
                return true;
            }
            // The text ended inside the quotes. Without this mark Script would take the false for
            // a normal end.
            m_ok = false;
            return false;
        }
        // A bare word does not end at a brace, so a closing brace after one needs a space before
        // it: "a }" is two words, "a}" is one.
        while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) &&
               m_text[m_at] != '=' && m_text[m_at] != '\'')
            word.push_back(m_text[m_at++]);
        return true;
    }

    // Only a view: the text given to the constructor must outlive the parser.
    std::string_view m_text;
    size_t m_at = 0;
    bool m_quoted = false;
    bool m_ok = true;
};

// Expands the marks in one pass; inserted text is not scanned again, so a percent sign in a
// replacement stays. Names match exactly, case included. An unknown name or a percent sign without
// a partner fails and leaves out incomplete.
bool Replace(std::string_view script, const CRegistrar::Replacements& replacements, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '%') {
            out.push_back(script[i]);
            continue;
        }
        const size_t end = script.find('%', i + 1);
        if (end == std::string_view::npos)
            return false;
        const std::string name(script.substr(i + 1, end - i - 1));
        // Two signs in a row enclose an empty name: 50%% becomes 50%.
        if (name.empty()) {
            out.push_back('%');
        } else {
            const auto it = replacements.find(name);
            if (it == replacements.end())
                return false;
            out += it->second;
        }
        i = end;
    }
    return true;
}

// An empty a is the hive itself, where the path must not begin with a backslash.
std::string Join(const std::string& a, const std::string& b)
{
    return a.empty() ? b : a + "\\" + b;
}

long SetValue(plat::RegKey& key, const ScriptValue& value)
{
    switch (value.type) {
    case 'd':
        return key.SetValue(value.name, plat::kRegDword, value.data.data(), value.data.size());
    case 'b':
        return key.SetBinary(value.name, value.data.data(), value.data.size());
    default:
        return key.SetString(value.name, value.data);
    }
}

// A missing path counts as done, so a first registration with ForceRemove and a repeated
// unregistration both succeed.
long DeleteTree(plat::RegHive hive, const std::string& path)
{
    plat::RegKey root;
    if (const long err = root.Open(hive, ""))
        return err;
    const long err = root.DeleteTree(path);
    return err == plat::kErrorFileNotFound ? plat::kErrorSuccess : err;
}

long RegisterKey(plat::RegHive hive, const std::string& parent, const ScriptKey& key)
{
    const std::string path = Join(parent, key.name);
    // ForceRemove clears the old content before Create, so no stale values or subkeys survive.
    // Delete ends after the removal, so its values and children in the script go unused.
    if (key.mode == ScriptKey::Mode::ForceRemove || key.mode == ScriptKey::Mode::Delete)
        if (const long err = DeleteTree(hive, path))
            return err;
    if (key.mode == ScriptKey::Mode::Delete)
        return plat::kErrorSuccess;
    plat::RegKey opened;
    if (const long err = opened.Create(hive, path))
        return err;
    for (const ScriptValue& value : key.values)
        if (const long err = SetValue(opened, value))
            return err;
    for (const ScriptKey& child : key.children)
        if (const long err = RegisterKey(hive, path, child))
            return err;
    return plat::kErrorSuccess;
}

long UnregisterKey(plat::RegHive hive, const std::string& parent, const ScriptKey& key)
{
    const std::string path = Join(parent, key.name);
    if (key.mode == ScriptKey::Mode::ForceRemove || key.mode == ScriptKey::Mode::Delete)
        return DeleteTree(hive, path);
    plat::RegKey opened;
    // A missing key has no subkeys or values either, so the whole branch is done.
    if (const long err = opened.Open(hive, path))
        return err == plat::kErrorFileNotFound ? plat::kErrorSuccess : err;
    // Children go first, so the count below sees only the subkeys that are still left.
    for (const ScriptKey& child : key.children)
        if (const long err = UnregisterKey(hive, path, child))
            return err;
    if (key.mode == ScriptKey::Mode::NoRemove) {
        for (const ScriptValue& value : key.values) {
            if (value.name.empty())
                continue; // a kept key keeps its default value
            const long err = opened.DeleteValue(value.name);
            if (err && err != plat::kErrorFileNotFound)
                return err;
        }
        return plat::kErrorSuccess;
    }
    uint32_t subKeys = 0;
    if (const long err = opened.QueryInfo(&subKeys, nullptr))
        return err;
    if (subKeys != 0)
        return plat::kErrorSuccess; // someone else's keys live below it
    // Lets go of this key before it is deleted through its parent.
    opened.Close();
    plat::RegKey parentKey;
    if (const long err = parentKey.Open(hive, parent))
        return err;
    const long err = parentKey.DeleteKey(key.name);
    return err == plat::kErrorFileNotFound ? plat::kErrorSuccess : err;
}

} // namespace

// Expansion comes before parsing, so replacement text is read as script: the caller must double a
// quote that lands inside quoted text.
HRESULT CRegistrar::Run(std::string_view script, const Replacements& replacements, bool registering, RegScope classes)
{
    std::string text;
    if (!Replace(script, replacements, text))
        return E_INVALIDARG;
    std::vector<ScriptRoot> roots;
    Parser parser(text);
    if (!parser.Script(roots, classes))
        return E_INVALIDARG;
    for (const ScriptRoot& root : roots) {
        for (const ScriptKey& key : root.keys) {
            const long err =
                registering ? RegisterKey(root.hive, root.base, key) : UnregisterKey(root.hive, root.base, key);
            if (err)
                return HResultFromWin32(err);
        }
    }
    return S_OK;
}
