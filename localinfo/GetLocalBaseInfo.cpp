// Reading the machine's files below the collectors' root, and the value helpers they share.
#include "GetLocalBaseInfo.h"

#include "platform/core/TextCodec.h"

#include <fstream>
#include <sstream>

namespace {

// Maps machine paths below a root and turns the text found there into values. The constructor
// brings the root into one form that Under and AtMachineRoot rely on; ReadLine reads through
// ReadText, which opens its file through Under. Fields and Number are static and parse text
// already read, and the Put overloads store UTF-8 values as UTF-16.
std::string Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

CGetLocalBaseInfo::CGetLocalBaseInfo(std::string root) : m_root(std::move(root))
{
    // "/srv/tree//" becomes "/srv/tree" and "///" becomes "/", the exact form AtMachineRoot
    // compares with.
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
    if (m_root.empty())
        m_root = "/";
}

std::string CGetLocalBaseInfo::Under(std::string_view path) const
{
    if (AtMachineRoot())
        return std::string(path);
    return m_root + (path.empty() || path.front() != '/' ? "/" : "") + std::string(path);
}

bool CGetLocalBaseInfo::ReadText(std::string_view path, std::string& text) const
{
    std::ifstream in(Under(path), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    // An empty file sets failbit on all, not badbit on in, so the result is still true, with empty
    // text.
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

std::string CGetLocalBaseInfo::ReadLine(std::string_view path) const
{
    std::string text;
    if (!ReadText(path, text))
        return {};
    return Trim(std::string_view(text).substr(0, text.find('\n')));
}

std::map<std::string, std::string> CGetLocalBaseInfo::Fields(const std::string& text, char sep)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first separator splits: with ':' the line "a: b:c" gives "a" and "b:c".
        const size_t at = line.find(sep);
        if (at == std::string::npos)
            continue;
        fields.emplace(Trim(std::string_view(line).substr(0, at)),
                       Trim(std::string_view(line).substr(at + 1)));
    }
    return fields;
}

bool CGetLocalBaseInfo::Number(const std::string& text, uint64_t& value)
{
    size_t i = text.find_first_not_of(" \t");
    // A sign or letter in front fails here and leaves value untouched; "2400.5" passes and gives
    // 2400, as the loop stops at the point.
    if (i == std::string::npos || text[i] < '0' || text[i] > '9')
        return false;
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    value = n;
    return true;
}

void CGetLocalBaseInfo::Put(InfoGroupMap& map, std::u16string_view group, std::u16string_view key,
                            std::string_view value)
{
    Put(map[std::u16string(group)], key, value);
}

void CGetLocalBaseInfo::Put(InfoMap& keys, std::u16string_view key, std::string_view value)
{
    keys[std::u16string(key)] = plat::TextCodec::Utf8ToUtf16(value);
}
