// The system version: the kernel release's numbers stand where the version record's major, minor and
// build numbers stood; the kernel's and the distribution's own names follow them.
#include "GetSystemVersionInfo.h"

#include <sys/utsname.h>

namespace {

// Collect fills one group in three passes: the leading numbers of the kernel release, the kernel's
// identification strings, then the distribution's fields from os-release. Each kernel value goes
// through KernelField, which prefers the file and turns to uname only when AtMachineRoot allows
// it. Strings that come out empty are not put into the map, so an absent key means that nothing
// was found.
constexpr std::u16string_view kGroup = u"System Version";

// os-release values may be quoted ("Debian GNU/Linux 12 (bookworm)"); the quotes are not the value.
std::string Unquote(std::string value)
{
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // The backslash is dropped and the character after it is kept as it stands, so \$ becomes
        // $. A backslash at the very end has nothing to escape and stays.
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

} // namespace

std::string CGetSystemVersionInfo::KernelField(const char* name) const
{
    std::string value = ReadLine(std::string("/proc/sys/kernel/") + name);
    // uname describes the running kernel whatever root was given, so without AtMachineRoot the
    // empty value is returned as it is.
    if (!value.empty() || !AtMachineRoot())
        return value;
    utsname names{};
    if (uname(&names) != 0)
        return {};
    const std::string field = name;
    if (field == "ostype")
        return names.sysname;
    if (field == "osrelease")
        return names.release;
    if (field == "version")
        return names.version;
    if (field == "arch")
        return names.machine;
    return {};
}

int CGetSystemVersionInfo::Collect(InfoGroupMap& map) const
{
    const std::string release = KernelField("osrelease");
    // "6.1.0-18-amd64": major 6, minor 1, build 0.
    const std::u16string_view numberKeys[] = {u"MajorVersion", u"MinorVersion", u"BuildNumber"};
    size_t at = 0;
    for (const std::u16string_view key : numberKeys) {
        uint64_t number = 0;
        // With a release of "6." the position reaches the end after the major number, and the size
        // test stops the loop there. An empty release stops it before the first key.
        if (at >= release.size() || !Number(release.substr(at), number))
            break;
        Put(map, kGroup, key, std::to_string(number));
        at = release.find_first_not_of("0123456789", at);
        // Only a dot leads on to the next number. "6.1-rc3" gives major 6 and minor 1, then the
        // hyphen ends the loop and no BuildNumber is put.
        if (at == std::string::npos || release[at] != '.')
            break;
        ++at;
    }
    const std::pair<std::u16string_view, const char*> kernel[] = {{u"KernelName", "ostype"},
                                                                  {u"KernelRelease", "osrelease"},
                                                                  {u"KernelVersion", "version"},
                                                                  {u"Machine", "arch"}};
    for (const auto& [key, file] : kernel)
        if (const std::string value = KernelField(file); !value.empty())
            Put(map, kGroup, key, value);

    std::string osRelease;
    // The second path is read only when the first read fails; the two files are not merged.
    if (!ReadText("/etc/os-release", osRelease))
        ReadText("/usr/lib/os-release", osRelease);
    auto fields = Fields(osRelease, '=');
    std::string name = Unquote(fields["PRETTY_NAME"]);
    if (name.empty())
        name = Unquote(fields["NAME"]);
    const std::pair<std::u16string_view, std::string> os[] = {
        {u"OSName", name}, {u"OSId", Unquote(fields["ID"])}, {u"OSVersionId", Unquote(fields["VERSION_ID"])}};
    for (const auto& [key, value] : os)
        if (!value.empty())
            Put(map, kGroup, key, value);
    return 0;
}
