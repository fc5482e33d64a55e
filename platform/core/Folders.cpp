/*
 * Works out per-user folder paths from environment variables, falling back to the passwd entry,
 * user-dirs.dirs or fixed names under the home folder. An XDG value counts only when it is
 * absolute, while HOME is taken as it stands unless empty. Nothing is cached, so a changed
 * environment shows in the next call. RuntimeDir and TempDir create their folder through
 * MakePrivateDir, which builds on MakeDirs; the config, data and cache getters only return a path.
 */
#include "platform/core/Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // A relative value would depend on the working directory, so it counts as unset.
    return (v && *v == '/') ? std::string(v) : fallback;
}

bool IsOwnPrivateDir(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a symlink is refused even when it points to a private folder
    // of ours.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // One group or other bit is enough to fail: 0700 passes, 0750 leaves 050 and does not.
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Reads one entry (XDG_DOCUMENTS_DIR="$HOME/...") from user-dirs.dirs.
std::string FromUserDirs(const std::string& configDir, const std::string& home, const char* name)
{
    std::ifstream in(Folders::Join(configDir, "user-dirs.dirs"));
    std::string line;
    const std::string key = std::string(name) + "=";
    while (std::getline(in, line)) {
        // The key must start the line, so lines beginning with '#' or a space are passed over.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // No other variable is expanded. With home /home/a, "$HOME/Docs" becomes /home/a/Docs.
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // An empty or relative value does not end the search; a later line with the same key may
        // still supply one.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return {};
}

} // namespace

std::string Folders::HomeDir()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string Folders::Join(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aSlash = a.back() == '/';
    const bool bSlash = b.front() == '/';
    if (aSlash && bSlash)
        return a + b.substr(1);
    if (aSlash || bSlash)
        return a + b;
    return a + "/" + b;
}

std::string Folders::SafeName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

std::vector<std::string> Folders::Names(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool Folders::MakeDirs(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    // Starting at 1 keeps the root slash from yielding an empty part: "/a/b/c" makes /a and /a/b
    // with 0755, and only c gets mode.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    // mkdir reports EEXIST for a plain file too, so the type is checked here. stat follows links,
    // so a link to a folder passes.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Folders::MakePrivateDir(const std::string& path)
{
    if (!MakeDirs(path, 0700))
        return false;
    if (IsOwnPrivateDir(path))
        return true;
    // A folder of ours with a wider mode is narrowed; one of another user is refused.
    struct stat st {};
    // chmod follows links, so a link has to be ruled out before the mode is changed.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return chmod(path.c_str(), 0700) == 0;
}

std::string Folders::RuntimeDir()
{
    // A folder named by the variable is only checked, never created or narrowed.
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v == '/' && IsOwnPrivateDir(v))
        return v;
    const std::string dir = "/tmp/tansy-runtime-" + std::to_string(geteuid());
    if (MakePrivateDir(dir))
        return dir;
    // /tmp/tansy-runtime-<uid> taken by someone else: fall back to a folder inside our home.
    const std::string home = Join(CacheDir(), "tansy-runtime");
    MakePrivateDir(home);
    return home;
}

std::string Folders::ConfigDir() { return EnvOr("XDG_CONFIG_HOME", Join(HomeDir(), ".config")); }
std::string Folders::DataDir() { return EnvOr("XDG_DATA_HOME", Join(HomeDir(), ".local/share")); }
std::string Folders::CacheDir() { return EnvOr("XDG_CACHE_HOME", Join(HomeDir(), ".cache")); }

// The environment's value, else the entry of user-dirs.dirs, else the folder under the home folder.
static std::string UserDir(const char* name, const char* fallback)
{
    if (const char* v = std::getenv(name); v && *v == '/')
        return v;
    const std::string home = Folders::HomeDir();
    // Looked up under ConfigDir, so XDG_CONFIG_HOME also moves where user-dirs.dirs is read.
    std::string fromFile = FromUserDirs(Folders::ConfigDir(), home, name);
    return fromFile.empty() ? Folders::Join(home, fallback) : fromFile;
}

std::string Folders::DocumentsDir()
{
    return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}

std::string Folders::DesktopDir()
{
    return UserDir("XDG_DESKTOP_DIR", "Desktop");
}

std::string Folders::TempDir()
{
    const std::string dir = Join(CacheDir(), "Tansy/tmp");
    MakePrivateDir(dir);
    return dir;
}

std::string Folders::InstallDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return ".";
    // readlink writes no terminating NUL, so the length has to come from n.
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    // "/opt/x/app" gives "/opt/x"; "/app" has its slash at 0 and would otherwise give an empty
    // string.
    return slash == 0 ? "/" : exe.substr(0, slash);
}

} // namespace plat
