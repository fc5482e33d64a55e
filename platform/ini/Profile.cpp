#include "platform/ini/Profile.h"

#include "platform/core/NamedMutex.h"
#include "platform/ini/FileReplace.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace plat {

namespace {

IniFile Loaded(const std::string& path)
{
    IniFile file;
    file.Load(path); // a missing or unreadable file reads as empty: every lookup gives its default
    return file;
}

// Load, change and save under the file's lock. A change that leaves the text as it was writes
// nothing (and creates no file).
bool Modify(const std::string& path, const std::function<bool(IniFile&)>& change)
{
    const std::string target = FileReplace::Target(path);
    ScopedNamedLock lock(ProfileLockName(target));
    if (!lock.Owned())
        return false;
    IniFile file;
    const int err = file.Load(target);
    if (err != 0 && err != ENOENT)
        return false; // never replace a file we could not read
    const std::string before = file.Text();
    if (!change(file))
        return false;
    if (err == 0 && file.Text() == before)
        return true;
    if (err == ENOENT && file.Text().empty())
        return true;
    return file.Save(target) == 0;
}

} // namespace

std::string ProfileLockName(const std::string& path)
{
    // The lock file's name must stay short whatever the path: a hash of the real path.
    uint64_t h = 14695981039346656037ull;
    for (const char c : FileReplace::Target(path)) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "ini-%016llx", static_cast<unsigned long long>(h));
    return name;
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view def,
                             const std::string& path, size_t maxChars)
{
    return Loaded(path).GetString(section, key, def, maxChars);
}

int GetProfileInt(std::string_view section, std::string_view key, int def, const std::string& path)
{
    return Loaded(path).GetInt(section, key, def);
}

std::vector<std::string> GetProfileSectionNames(const std::string& path)
{
    return Loaded(path).SectionNames();
}

std::vector<std::string> GetProfileKeyNames(std::string_view section, const std::string& path)
{
    return Loaded(path).KeyNames(section);
}

std::vector<std::pair<std::string, std::string>> GetProfileSection(std::string_view section,
                                                                   const std::string& path)
{
    return Loaded(path).SectionEntries(section);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path)
{
    return Modify(path, [&](IniFile& f) { return f.SetString(section, key, value) == 0; });
}

bool DeleteProfileKey(std::string_view section, std::string_view key, const std::string& path)
{
    return Modify(path, [&](IniFile& f) {
        f.DeleteKey(section, key);
        return true;
    });
}

bool DeleteProfileSection(std::string_view section, const std::string& path)
{
    return Modify(path, [&](IniFile& f) {
        f.DeleteSection(section);
        return true;
    });
}

} // namespace plat
