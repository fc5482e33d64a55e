// Parsing, lookups and line-preserving edits of an INI file.
#include "platform/ini/IniFile.h"

#include "platform/core/TextUtil.h"
#include "platform/ini/FileReplace.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

// What one line is to the lookups and edits. Section lines bound a section, and Key lines alone
// are matched or listed.
enum class Kind
{
    Blank,
    Section,
    Key,
    Comment,
    Other, // text without '=': kept, but not a key
};

struct Parsed
{
    Kind kind = Kind::Blank;
    std::string_view name;
    std::string_view value;
};

// The returned views point into raw, so they last only as long as that line is neither changed nor
// moved. The name and value are trimmed, but quotes stay: from "Name = 'a b'" come Name and 'a b'
// with its quotes.
Parsed ParseLine(std::string_view raw)
{
    const std::string_view line = plat::TrimLineSpace(raw);
    Parsed p;
    if (line.empty())
        return p;
    if (line.front() == '[') {
        // The last ']' closes the name, so "[a]b]" names "a]b", and text behind it is ignored:
        // "[a] x" is section a.
        const size_t close = line.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            p.kind = Kind::Section;
            p.name = plat::TrimLineSpace(line.substr(1, close - 1));
            return p;
        }
        // "[name" without ']' is read as an ordinary line, as the system does.
    }
    // A ';' starts a comment only at the front of a line; in "a=1 ; x" the value is "1 ; x".
    if (line.front() == ';') {
        p.kind = Kind::Comment;
        return p;
    }
    // The first '=' splits the line, so "a=b=c" is key a with value "b=c".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        p.kind = Kind::Other;
        return p;
    }
    p.kind = Kind::Key;
    p.name = plat::TrimLineSpace(line.substr(0, eq));
    p.value = plat::TrimLineSpace(line.substr(eq + 1));
    return p;
}

// Strips one pair of equal quotes. A lone quote character is left alone, hence the size check.
std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// At most max bytes of s, never ending inside a UTF-8 sequence.
std::string_view Cut(std::string_view s, size_t max)
{
    if (s.size() <= max)
        return s;
    // s[n] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so it moves back to the lead byte. "aé" is 61 C3 A9: with max 2, s[2] is A9, n
    // drops to 1 and "a" remains.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
bool HasLineBreakOrNul(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// Reads a leading number and ignores what follows it, so "12abc" gives 12. Values up to 32 bits
// wide are accepted and wrapped into int: "4294967295" gives -1, while "4294967296" fails. out is
// written only on success.
bool ParseNumber(std::string_view text, int& out)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * base + d;
        // Checking after each digit keeps value below 2^32, so the next multiplication cannot
        // overflow 64 bits however long the text is.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    // Catches "", "+" and "abc", where no digit was read.
    if (digits == 0 && base == 10)
        return false;
    // "0x" without hex digits is the 0 in front of the x.
    const auto bits = static_cast<uint32_t>(negative ? 0u - static_cast<uint32_t>(value) : value);
    out = static_cast<int>(bits);
    return true;
}

} // namespace

// Splits at '\n' and leaves any '\r' at the end of its line, so Text can give back the same bytes
// even when line ends are mixed. "a=1\r\nb=2" becomes "a=1\r" and "b=2", with m_crlf true and
// m_finalNewline false.
void IniFile::Parse(std::string_view text)
{
    m_lines.clear();
    m_bom = text.substr(0, 3) == "\xEF\xBB\xBF";
    if (m_bom)
        text.remove_prefix(3);
    m_finalNewline = text.empty() || text.back() == '\n';
    const size_t firstEnd = text.find('\n');
    // The first line alone decides which line end inserted lines get.
    m_crlf = firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        m_lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

int IniFile::Load(const std::string& path)
{
    // Clears the old contents first, so a failed open or read leaves an empty file, not the
    // previous one.
    Parse({});
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            close(fd);
            return err;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    Parse(text);
    return 0;
}

std::string IniFile::Text() const
{
    std::string out = m_bom ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i];
        // The last line gets its '\n' only if the parsed text had one or an edit has since
        // completed it.
        if (i + 1 < m_lines.size() || m_finalNewline)
            out += '\n';
    }
    return out;
}

int IniFile::Save(const std::string& path) const
{
    return FileReplace::Write(path, Text());
}

// Returns the index of the first header with this name, or m_lines.size() for none; callers test
// for that value. Later sections of the same name are not seen by lookups.
size_t IniFile::FindSection(std::string_view section) const
{
    section = plat::TrimLineSpace(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Parsed p = ParseLine(m_lines[i]);
        if (p.kind == Kind::Section && plat::EqualsNoCase(p.name, section))
            return i;
    }
    return m_lines.size();
}

// The end is exclusive: the index of the next header, or m_lines.size() for the last section.
size_t IniFile::SectionEnd(size_t header) const
{
    size_t i = header + 1;
    while (i < m_lines.size() && ParseLine(m_lines[i]).kind != Kind::Section)
        ++i;
    return i;
}

// header must be the index of a section line. The first of several equal keys wins, and
// m_lines.size() again means not found.
size_t IniFile::FindKey(size_t header, std::string_view key) const
{
    key = plat::TrimLineSpace(key);
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        const Parsed p = ParseLine(m_lines[i]);
        if (p.kind == Kind::Key && plat::EqualsNoCase(p.name, key))
            return i;
    }
    return m_lines.size();
}

// value is left untouched when the section or key is missing. Quotes come off here, whereas
// SectionEntries returns values with them.
bool IniFile::Find(std::string_view section, std::string_view key, std::string& value) const
{
    const size_t header = FindSection(section);
    if (header == m_lines.size())
        return false;
    const size_t line = FindKey(header, key);
    if (line == m_lines.size())
        return false;
    value = std::string(Unquote(ParseLine(m_lines[line]).value));
    return true;
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                               size_t maxChars) const
{
    std::string value;
    if (!Find(section, key, value))
        value = def;
    // The limit counts bytes and applies to the default as well.
    return std::string(Cut(value, maxChars));
}

// Tells a missing key from one whose text is no number, a difference GetInt folds into its
// default. out changes only with Ok.
IniInt IniFile::ReadInt(std::string_view section, std::string_view key, int& out) const
{
    std::string value;
    if (!Find(section, key, value))
        return IniInt::Missing;
    return ParseNumber(value, out) ? IniInt::Ok : IniInt::NotANumber;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int def) const
{
    int value = 0;
    return ReadInt(section, key, value) == IniInt::Ok ? value : def;
}

// Names come in file order, with the spelling of their first appearance; a repeat differing only
// in case is dropped.
std::vector<std::string> IniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const std::string& line : m_lines) {
        const Parsed p = ParseLine(line);
        if (p.kind != Kind::Section)
            continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || plat::EqualsNoCase(n, p.name);
        if (!seen)
            names.emplace_back(p.name);
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    for (const auto& entry : SectionEntries(section)) {
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || plat::EqualsNoCase(n, entry.first);
        if (!seen)
            names.push_back(entry.first);
    }
    return names;
}

// Duplicates of a key are kept, in file order. An unknown section and one without keys both give
// an empty list.
std::vector<std::pair<std::string, std::string>> IniFile::SectionEntries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> entries;
    const size_t header = FindSection(section);
    if (header == m_lines.size())
        return entries;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        const Parsed p = ParseLine(m_lines[i]);
        if (p.kind == Kind::Key)
            entries.emplace_back(p.name, p.value);
    }
    return entries;
}

// text comes without a line end; the '\r' is added here for CRLF files, the '\n' by Text. Indexes
// at or behind the insertion point shift by one.
void IniFile::InsertLine(size_t at, const std::string& text)
{
    // Appending after "b=2" without a line end would otherwise leave that line without its '\r' in
    // a CRLF file. A last line lacking its '\n' is never empty after Parse, so reading its last
    // character is valid.
    if (at == m_lines.size() && !m_lines.empty() && !m_finalNewline) {
        // The old last line gets its line end now; in a CRLF file a full one.
        if (m_crlf && m_lines.back().back() != '\r')
            m_lines.back() += '\r';
        m_finalNewline = true;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), m_crlf ? text + "\r" : text);
}

// Removes the half-open range from..to; indexes behind it become stale.
void IniFile::EraseLines(size_t from, size_t to)
{
    // Without the old last line (the one that may lack a line end) the new last line has its own.
    if (to == m_lines.size())
        m_finalNewline = true;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(from),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(to));
}

int IniFile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    section = plat::TrimLineSpace(section);
    key = plat::TrimLineSpace(key);
    // All checks come before the first edit, so EINVAL leaves the lines as they were. A line break
    // in any part would split into extra lines on the next Parse.
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value))
        return EINVAL;
    // Such a key would not read back as itself: '=' would end the name early, a leading ';' makes
    // a comment, and '[' can make a section header.
    if (key.find('=') != key.npos || (!key.empty() && (key.front() == ';' || key.front() == '[')))
        return EINVAL;

    const size_t header = FindSection(section);
    if (header == m_lines.size()) {
        InsertLine(m_lines.size(), "[" + std::string(section) + "]");
        InsertLine(m_lines.size(), std::string(key) + "=" + std::string(value));
        return 0;
    }
    if (const size_t line = FindKey(header, key); line != m_lines.size()) {
        // The key keeps its spelling and the line its own line end.
        std::string& raw = m_lines[line];
        const bool cr = !raw.empty() && raw.back() == '\r';
        // The name is a view into raw itself. This works because the whole right side is built as
        // a new string before raw is assigned.
        raw = std::string(ParseLine(raw).name) + "=" + std::string(value) + (cr ? "\r" : "");
        return 0;
    }
    // Starting at the header puts the first key of an empty section right below it. Otherwise the
    // new line follows the last key, ahead of trailing comments and blank lines: with the header
    // at 4, keys at 5 and 6 and a blank at 7, it goes in at 7.
    size_t after = header;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i)
        if (ParseLine(m_lines[i]).kind == Kind::Key)
            after = i;
    InsertLine(after + 1, std::string(key) + "=" + std::string(value));
    return 0;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    // The header index stays valid through the loop below, since only lines behind it are erased.
    const size_t header = FindSection(section);
    if (header == m_lines.size())
        return false;
    bool removed = false;
    // Every line of the key in this section goes, so that no later duplicate shows through.
    for (size_t line = FindKey(header, key); line != m_lines.size(); line = FindKey(header, key)) {
        EraseLines(line, line + 1);
        removed = true;
    }
    return removed;
}

bool IniFile::DeleteSection(std::string_view section)
{
    bool removed = false;
    // Repeated sections of the same name all go. Each pass erases at least one header, so the loop
    // ends.
    for (size_t header = FindSection(section); header != m_lines.size(); header = FindSection(section)) {
        // Comments and blank lines after the last key stay: they usually introduce what follows.
        size_t last = header;
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            const Kind kind = ParseLine(m_lines[i]).kind;
            if (kind == Kind::Key || kind == Kind::Other)
                last = i;
        }
        EraseLines(header, last + 1);
        removed = true;
    }
    return removed;
}

} // namespace plat
