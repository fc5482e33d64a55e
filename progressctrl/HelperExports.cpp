// The installer's two small helpers: walking a section of an INI file, and setting a named event that
// another program of the installation waits on. Neither touches a widget.
#include "Gaugewell.h"

#include "platform/core/NamedEvent.h"
#include "platform/ini/Profile.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The system's value buffer holds 1024 bytes with its NUL.
constexpr size_t kValueChars = 1023;

} // namespace

extern "C" GAUGEWELL_API int GetIniSectionsAndCallBack(const char* iniPath, const char* section,
                                                       const char* key, GaugewellIniCallback callback)
{
    if (!iniPath || !section || !callback)
        return 1;
    const std::string path = iniPath;
    // With a key, the profile call gives that key's value, which the walk then takes as the one name
    // to look up; with none, the names of the section's keys.
    std::vector<std::string> names;
    if (key) {
        if (std::string value = plat::GetProfileString(section, key, "", path); !value.empty())
            names.push_back(std::move(value));
    } else {
        names = plat::GetProfileKeyNames(section, path);
    }
    for (const std::string& name : names) {
        const std::string value = plat::GetProfileString(section, name, "", path, kValueChars);
        callback(section, name.c_str(), value.c_str());
    }
    return 1;
}

extern "C" GAUGEWELL_API void OpenAndReleaseMutex(const char* eventName)
{
    if (!eventName)
        return;
    plat::NamedEvent event;
    if (!event.Open(eventName))
        return;
    event.Set();
    event.Close();
    std::this_thread::sleep_for(std::chrono::seconds(1));
}
