// A private home for a fuzz target that runs library code with side effects: HOME and the runtime
// folder in a fresh folder under /tmp, the other XDG folders derived from it, so that logs, settings
// and saved files never reach the user's; the folder goes when the process ends. No proxy of the
// environment applies. And whole-file helpers for the targets that hand their input over as a file.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace fuzzhome {

// Makes the private home once per process and points the environment there; its path.
inline const std::string& Home()
{
    // Never destroyed: the exit handler below still reads it.
    static const std::string& home = *new std::string([] {
        char pattern[] = "/tmp/tansy-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        const std::string path = made;
        const std::string runtime = path + "/run";
        mkdir(runtime.c_str(), 0700);
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        for (const char* name : {"XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
        // Gone with the process (a run that crashes leaves it for a look).
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(Home(), error);
        });
        return path;
    }());
    return home;
}

// Whole files (tests/support has the same, but the fuzz build has no test libraries).
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace fuzzhome
