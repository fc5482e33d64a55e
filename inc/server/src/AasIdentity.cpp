// CAas: the operating-system facts of the client-identity line. The distribution's name and version
// come from os-release (the freedesktop file every current distribution ships), the word size and
// machine from uname; the line then reads "x-UserAgent:PC|PC|Debian GNU/Linux 12 64|<version>".
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"

#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string ReadOsReleaseFile()
{
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
        }
    }
    return {};
}

// Kernel machine names of 64-bit systems that do not say "64" themselves.
bool Is64BitMachine(const std::string& machine)
{
    return machine.find("64") != std::string::npos || machine == "s390x" || machine == "alpha";
}

// os-release values may be quoted; inside quotes a backslash escapes the next character.
std::string Unquote(const std::string& value)
{
    if (value.empty() || (value[0] != '"' && value[0] != '\''))
        return value;
    const char quote = value[0];
    std::string out;
    for (size_t i = 1; i < value.size() && value[i] != quote; ++i) {
        if (value[i] == '\\' && quote == '"' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

} // namespace

std::string CAas::OsReleaseValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    const std::string head = key + "=";
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, head.size(), head) == 0)
            return Unquote(line.substr(head.size()));
    }
    return {};
}

void CAas::SaftGetSystemInfo(tagSystemInfo& info)
{
    XLOG_FUNC_TRACE("CAas::SaftGetSystemInfo");
    info = tagSystemInfo();
    struct utsname names = {};
    if (::uname(&names) == 0)
        info.strMachine = names.machine;
    info.iBits = Is64BitMachine(info.strMachine) ? 64 : 32;
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    info.uProcessors = processors > 0 ? static_cast<unsigned>(processors) : 1;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    info.uPageSize = pageSize > 0 ? static_cast<unsigned>(pageSize) : 4096;
}

int CAas::GetSystemBits()
{
    XLOG_FUNC_TRACE("CAas::GetSystemBits");
    tagSystemInfo info;
    SaftGetSystemInfo(info);
    return info.iBits;
}

int CAas::IsWow64()
{
    XLOG_FUNC_TRACE("CAas::IsWow64");
    return sizeof(void*) == 4 && GetSystemBits() == 64 ? 1 : 0;
}

std::string CAas::getSystemName()
{
    XLOG_FUNC_TRACE("CAas::getSystemName");
    std::string name = OsReleaseValue(ReadOsReleaseFile(), "NAME");
    if (name.empty()) {
        struct utsname names = {};
        if (::uname(&names) == 0)
            name = names.sysname;
    }
    return name;
}

std::string CAas::getVersionMark()
{
    XLOG_FUNC_TRACE("CAas::getVersionMark");
    std::string mark = OsReleaseValue(ReadOsReleaseFile(), "VERSION_ID");
    if (mark.empty()) {
        struct utsname names = {};
        if (::uname(&names) == 0)
            mark = names.release;
    }
    return mark;
}
