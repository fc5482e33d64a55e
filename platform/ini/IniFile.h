// An INI file in memory, with the lookup and write rules that callers of the system's profile calls
// (GetPrivateProfileString, GetPrivateProfileInt, WritePrivateProfileString) rely on. Profile.h wraps
// it in per-call functions that read and write files safely across processes.
//
// Reading: a line "[name]" opens a section (the name runs to the line's last ']'); "key=value" is a
// key; lines starting with ';' are comments; other lines are kept but hold no key. Section and key
// names are trimmed and compare case-insensitively (ASCII); the first section of a name and the first
// key of a name in it win. Values are trimmed; a value enclosed in a pair of matching quotes (' or ")
// is read without them. Nothing else is unescaped: "a ; b" is the value of "k=a ; b".
//
// Writing changes only the lines concerned: comments, order, blank and unknown lines stay as they
// were. A new key goes after the last key of its section, a new section at the end of the file. The
// text is UTF-8; a leading byte-order mark and CRLF line ends are kept, new files get LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

enum class IniInt
{
    Ok,
    Missing,    // no such key: the caller's default applies
    NotANumber, // the key holds text that does not start with a number
};

class IniFile
{
public:
    static constexpr size_t kNoLimit = static_cast<size_t>(-1);

    void Parse(std::string_view text);
    // 0, or the errno of reading; a missing file (ENOENT) leaves an empty file.
    int Load(const std::string& path);
    std::string Text() const;
    // Replaces the file atomically (temporary file in the same folder, fsync, rename); 0 or errno.
    int Save(const std::string& path) const;

    bool Find(std::string_view section, std::string_view key, std::string& value) const;
    // The value, or def when the key is missing; at most maxChars bytes, cut at a character boundary
    // (a read into a buffer of maxChars + 1 characters).
    std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                          size_t maxChars = kNoLimit) const;
    // Decimal with an optional sign, or hexadecimal after "0x"; parsing stops at the first character
    // that is not a digit ("12ab" is 12). Values up to 0xFFFFFFFF wrap into int as the system's call
    // does; a larger number is NotANumber.
    IniInt ReadInt(std::string_view section, std::string_view key, int& out) const;
    // ReadInt's value, else def (also for text that is not a number).
    int GetInt(std::string_view section, std::string_view key, int def) const;

    // Each name once (first spelling), in file order.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    // The key lines of a section as (key, value), values trimmed but not unquoted.
    std::vector<std::pair<std::string, std::string>> SectionEntries(std::string_view section) const;

    // 0, or EINVAL for a name or value the file cannot hold (a line break or NUL anywhere, '=' in a
    // key, a key starting with ';' or '[').
    int SetString(std::string_view section, std::string_view key, std::string_view value);
    // True when something was removed. DeleteSection removes every section of the name, from its
    // header to its last key line; comments and blank lines after that stay.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

private:
    size_t FindSection(std::string_view section) const;
    size_t SectionEnd(size_t header) const;
    size_t FindKey(size_t header, std::string_view key) const;
    void InsertLine(size_t at, const std::string& text);
    void EraseLines(size_t from, size_t to);

    std::vector<std::string> m_lines; // without '\n'; a line's own '\r' stays with it
    bool m_bom = false;
    bool m_crlf = false;
    bool m_finalNewline = true;
};

} // namespace plat
