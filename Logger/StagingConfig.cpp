/*
 * Turns a caller's configuration file and option text into one temporary INI file, and reads or
 * edits such files section by section. Make creates the file, copies the configuration into it,
 * settles the target section and calls WriteItem for each usable option. WriteItem and ReadSection
 * both find headers through SectionName, so they agree on where a section starts and ends. Nothing
 * is kept between calls: an edit reads the whole file and writes it all back, so each item sees
 * those written before it.
 */
#include "Logger/StagingConfig.h"

#include "Logger/ErrorLog.h"
#include "platform/core/Folders.h"
#include "platform/core/TextUtil.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace XLOGGER {

namespace {

// A file that cannot be opened gives no lines, the same as an empty one.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The stream is binary, so CRLF files keep their '\r' until it is stripped here; WriteItem
        // therefore writes them back with plain '\n'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[name]" gives name; anything else gives false.
bool SectionName(const std::string& line, std::string& name)
{
    // The size test must come first, since front() and back() need a non-empty string. "[ Net ]"
    // gives "Net", and "[]" counts as a header with an empty name.
    const std::string t(plat::TrimBlanksAndLineEnds(line));
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    name = plat::TrimBlanksAndLineEnds(std::string_view(t).substr(1, t.size() - 2));
    return true;
}

bool CopyFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

} // namespace

std::string CStagingConfig::FirstSection(const std::string& path)
{
    std::string name;
    for (const std::string& line : ReadLines(path)) {
        if (SectionName(line, name))
            return name;
    }
    return {};
}

bool CStagingConfig::WriteItem(const std::string& path, const std::string& section, const std::string& key,
                               const std::string& value)
{
    std::vector<std::string> lines = ReadLines(path);
    const std::string item = key + "=" + value;

    // The section's lines are [begin, end); begin is npos when the file lacks the section.
    size_t begin = std::string::npos;
    size_t end = lines.size();
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!SectionName(lines[i], name))
            continue;
        // The first header after the match closes the range, so only the first of several sections
        // with the same name is edited.
        if (begin != std::string::npos) {
            end = i;
            break;
        }
        if (plat::EqualsNoCase(name, section))
            begin = i + 1;
    }
    if (begin == std::string::npos) {
        lines.push_back("[" + section + "]");
        lines.push_back(item);
    } else {
        // A new item goes after the section's last non-blank line, keeping the blank lines before
        // the next header. With "[A]", "x=1", "", "[B]", begin is 1, end is 3 and the item is
        // inserted at index 2.
        size_t insertAt = begin;
        bool replaced = false;
        for (size_t i = begin; i < end && !replaced; ++i) {
            const size_t eq = lines[i].find('=');
            if (eq != std::string::npos &&
                plat::EqualsNoCase(plat::TrimBlanksAndLineEnds(std::string_view(lines[i]).substr(0, eq)),
                                   key)) {
                lines[i] = item;
                replaced = true;
            } else if (!plat::TrimBlanksAndLineEnds(lines[i]).empty()) {
                insertAt = i + 1;
            }
        }
        if (!replaced)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), item);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
        out << line << '\n';
    return static_cast<bool>(out);
}

std::vector<std::pair<std::string, std::string>> CStagingConfig::ReadSection(const std::string& path,
                                                                             const std::string& section)
{
    std::vector<std::pair<std::string, std::string>> items;
    std::string name;
    bool inSection = false;
    bool seenOne = false;
    for (const std::string& line : ReadLines(path)) {
        if (SectionName(line, name)) {
            if (inSection)
                break;
            // With no section asked for, the first header matches because seenOne is still false;
            // items above any header are never returned.
            inSection = section.empty() ? !seenOne : plat::EqualsNoCase(name, section);
            seenOne = true;
            continue;
        }
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without
        // '=' are skipped.
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos)
            items.emplace_back(plat::TrimBlanksAndLineEnds(std::string_view(line).substr(0, eq)),
                               plat::TrimBlanksAndLineEnds(std::string_view(line).substr(eq + 1)));
    }
    return items;
}

bool CStagingConfig::Make(const char* configFile, const char* section, const char* options,
                          std::string& stagingPath)
{
    stagingPath.clear();
    const std::string dir = plat::Folders::TempDir();
    std::string pattern = plat::Folders::Join(dir, "XLgXXXXXX");
    // mkstemp creates the file and replaces the X's inside pattern, which then holds the real
    // name.
    const int fd = dir.empty() ? -1 : mkstemp(pattern.data());
    if (fd < 0) {
        ReportError("临时路径获取失败:" + SystemErrorText(errno), __FILE__, __LINE__, 0);
        return false;
    }
    // Only the name is needed from here on; the later steps reopen the file by path.
    close(fd);
    stagingPath = pattern;
    if (configFile && *configFile)
        CopyFile(configFile, stagingPath);

    std::string target;
    if (!configFile || !*configFile) {
        target = "Default";
    } else if (section) {
        target = section;
    } else {
        // This lookup runs even when there are no options, so a configuration file without a
        // section fails here. By now stagingPath already names the created file.
        target = FirstSection(stagingPath).substr(0, 259);
        if (target.empty()) {
            ReportError("查询文件默认节名称失败.", __FILE__, __LINE__, 0);
            return false;
        }
    }
    const std::string text = options ? options : "";
    if (text.size() >= kOptionsLimit)
        return true;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        // Pieces with an empty key or value are skipped: "A=1,B=,=2,C=x=y" writes A as "1" and C
        // as "x=y". A value cannot contain a comma.
        const size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == item.size())
            continue;
        WriteItem(stagingPath, target, item.substr(0, eq), item.substr(eq + 1));
    }
    return true;
}

} // namespace XLOGGER
