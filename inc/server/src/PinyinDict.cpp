// CPinyinDict: the pinyin dictionary and the process's instance (see PinyinDict.h).
#include "inc/server/src/PinyinDict.h"

#include "Logger/FuncTrace.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kFileName = "WINPY.TXT";
constexpr size_t kMaxLineBytes = 510;

std::mutex g_lockDefault; // g_defaultPath
std::string g_defaultPath;

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The blank, digits, letters and punctuation add nothing to a spelling; the question mark is looked up
// like any other character.
bool IsSkipped(char16_t c)
{
    return c >= 32 && c <= 126 && c != u'?';
}

} // namespace

CPinyinDict::CPinyinDict(std::string path) : m_path(std::move(path)), m_table(std::make_shared<const Table>())
{
}

std::string CPinyinDict::GetPath() const
{
    std::lock_guard lock(m_lockState);
    return m_path;
}

std::shared_ptr<const CPinyinDict::Table> CPinyinDict::Snapshot() const
{
    std::lock_guard lock(m_lockState);
    return m_table;
}

int CPinyinDict::Load()
{
    if (!Snapshot()->empty())
        return 1;
    std::lock_guard load(m_lockLoad);
    if (!Snapshot()->empty()) // read by the thread we waited for
        return 1;
    const std::string path = GetPath();
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return 0;
    auto table = ReadFile(path);
    std::lock_guard lock(m_lockState);
    m_table = std::move(table);
    return 1;
}

int CPinyinDict::Reload(std::string path)
{
    XLOG_FUNC_TRACE("CPinyinDict::Reload");
    // The new table is complete before it replaces the old one: lookups meanwhile keep spelling from
    // the old file, and those in progress keep the old table alive until they are done.
    std::lock_guard load(m_lockLoad);
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    auto table = exists ? ReadFile(path) : std::make_shared<const Table>();
    std::lock_guard lock(m_lockState);
    m_path = std::move(path);
    m_table = std::move(table);
    return exists ? 1 : 0;
}

std::shared_ptr<const CPinyinDict::Table> CPinyinDict::ReadFile(const std::string& path)
{
    auto table = std::make_shared<Table>();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A line must end in a line break to count: the last one without it is left unread.
    while (std::getline(in, line) && !in.eof()) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxLineBytes)
            break;
        char16_t key = 0;
        std::u16string value;
        if (ParseLine(plat::TextCodec::AnsiToUtf16(line), key, value))
            table->emplace(key, std::move(value)); // a later line of the same character is ignored
    }
    return table;
}

bool CPinyinDict::ParseLine(const std::u16string& line, char16_t& key, std::u16string& value)
{
    size_t letter = 0;
    while (letter < line.size() && !IsAsciiLetter(line[letter]))
        ++letter;
    if (letter != 1 || letter == line.size())
        return false;
    key = line[0];
    value = line.substr(letter);
    return true;
}

bool CPinyinDict::Find(const Table& table, char16_t character, std::u16string& out)
{
    const auto it = table.find(character);
    if (it == table.end())
        return false;
    out += it->second;
    return true;
}

int CPinyinDict::ToPinyin(const std::u16string& text, std::u16string& out)
{
    if (Load() == 0)
        return 0;
    const std::shared_ptr<const Table> table = Snapshot();
    for (const char16_t c : text) {
        if (!IsSkipped(c))
            Find(*table, c, out);
    }
    return 1;
}

int CPinyinDict::GetPinyin(const std::string& text, std::string& out)
{
    std::u16string pinyin;
    if (ToPinyin(plat::TextCodec::AnsiToUtf16(text), pinyin) == 0)
        return 0;
    out = plat::TextCodec::Utf16ToAnsi(pinyin);
    return 1;
}

std::string CPinyinDict::DefaultPath()
{
    {
        std::lock_guard lock(g_lockDefault);
        if (!g_defaultPath.empty())
            return g_defaultPath;
    }
    return plat::Folders::Join(plat::Folders::InstallDir(), kFileName);
}

void CPinyinDict::SetDefaultPath(std::string path)
{
    std::lock_guard lock(g_lockDefault);
    g_defaultPath = std::move(path);
}

CPinyinDict* GetPinyinDict(const std::string& path)
{
    XLOG_FUNC_TRACE("GetPinyinDict");
    static std::mutex guard;
    static CPinyinDict* dictionary = nullptr; // lives until the process ends
    const std::string wanted = path.empty() ? CPinyinDict::DefaultPath() : path;
    std::lock_guard lock(guard);
    if (!dictionary)
        dictionary = new CPinyinDict(wanted);
    else if (dictionary->GetPath() != wanted)
        dictionary->Reload(wanted);
    return dictionary;
}

int GetNameSpell(CPinyinDict* dictionary, const std::string& name, std::string& out)
{
    return dictionary ? dictionary->GetPinyin(name, out) : 0;
}
