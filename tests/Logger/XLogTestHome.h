// A private home for one logging test: HOME and the XDG folders point into a temporary folder, so the
// test gets its own log writer (its socket and lock live in the private runtime folder), its own trace
// files (Documents) and staging files, and never touches the real user's. The library's error log is
// moved into the folder too. Everything is put back when the test ends.
#pragma once

#include "Logger/ErrorLog.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace xlogtest {

class CXLogTestHome
{
public:
    CXLogTestHome()
    {
        Set("HOME", m_dir.Path());
        Set("XDG_RUNTIME_DIR", Make("run"));
        Set("XDG_DOCUMENTS_DIR", Make("Documents"));
        Set("XDG_CACHE_HOME", Make("cache"));
        Set("XDG_DATA_HOME", Make("data"));
        Set("XDG_CONFIG_HOME", Make("config"));
        XLOGGER::CErrorLog::Instance().SetPath(ErrorLogPath());
    }
    ~CXLogTestHome()
    {
        XLOGGER::CErrorLog::Instance().SetPath("");
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    const std::string& Path() const { return m_dir.Path(); }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    std::string XLogFolder() const { return m_dir.File("Documents/Tansy/log/xlog"); }
    std::string ErrorLogPath() const { return m_dir.File("errors.txt"); }
    std::string ErrorLog() const
    {
        XLOGGER::CErrorLog::Instance().Flush();
        return testsupport::ReadFile(ErrorLogPath());
    }
    std::string Make(const std::string& name) const
    {
        const std::string path = m_dir.File(name);
        mkdir(path.c_str(), 0700);
        return path;
    }
    // The names in a folder of the home, dot names left out.
    std::vector<std::string> ReadDir(const std::string& name) const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(m_dir.File(name).c_str())) {
            while (const dirent* e = readdir(dir)) {
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void Set(const std::string& name, const std::string& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    testsupport::TempDir m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// True when text begins with "yyyy/mm/dd hh:mm:ss mmm" (23 characters).
inline bool StartsWithTimeStamp(std::string_view text)
{
    const std::string_view shape = "dddd/dd/dd dd:dd:dd ddd";
    if (text.size() < shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

inline bool AllDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text of a trace line written with the default LogFormat "%Y/%m/%d %H:%M:%S %03N %05P %05T",
// or "" when the line does not have that prefix.
inline std::string TraceText(const std::string& line)
{
    if (!StartsWithTimeStamp(line) || line.size() < 24 || line[23] != ' ')
        return {};
    const size_t pidEnd = line.find(' ', 24);
    const size_t tidEnd = pidEnd == std::string::npos ? pidEnd : line.find(' ', pidEnd + 1);
    if (tidEnd == std::string::npos || pidEnd - 24 < 5 || tidEnd - pidEnd - 1 < 5 ||
        !AllDigits(std::string_view(line).substr(24, pidEnd - 24)) ||
        !AllDigits(std::string_view(line).substr(pidEnd + 1, tidEnd - pidEnd - 1)))
        return {};
    return line.substr(tidEnd + 1);
}

// The lines of every file in a folder, in name order.
inline std::vector<std::string> ReadLines(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(line);
    }
    return lines;
}

} // namespace xlogtest
