// Where the program's files live on this machine: the XDG folders of the user, the private runtime
// and temporary folders, and the folder of the running program.
#pragma once

#include <string>
#include <vector>

namespace plat {

class Folders
{
public:
    // $XDG_RUNTIME_DIR when it is a folder of ours, else a private folder under /tmp (mode 0700).
    // Lock files, named events and local endpoints live here.
    static std::string RuntimeDir();
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::string ConfigDir();
    // $XDG_DATA_HOME, else ~/.local/share.
    static std::string DataDir();
    // $XDG_CACHE_HOME, else ~/.cache.
    static std::string CacheDir();
    // $XDG_DOCUMENTS_DIR, else the entry of ~/.config/user-dirs.dirs, else ~/Documents.
    static std::string DocumentsDir();
    // $XDG_DESKTOP_DIR, else the entry of ~/.config/user-dirs.dirs, else ~/Desktop.
    static std::string DesktopDir();
    // A private per-user folder for temporary files (mode 0700), never the shared /tmp itself.
    static std::string TempDir();
    // The folder holding the running program's executable.
    static std::string InstallDir();
    static std::string HomeDir();

    // Creates the folder and its missing parents; the last level gets the given mode.
    // Returns false when the path cannot be made a folder.
    static bool MakeDirs(const std::string& path, unsigned mode = 0755);
    // Creates (or checks) a folder that only this user may enter: owned by us, mode 0700.
    static bool MakePrivateDir(const std::string& path);

    // A name made fit to be one file name: '/', '\\' and NUL become '_'; "", "." and ".." get a
    // leading '_'. Named objects (locks, endpoint classes) map their names to files with it.
    static std::string SafeName(const std::string& name);

    // a/b with exactly one separator between the two.
    static std::string Join(const std::string& a, const std::string& b);

    // The names in a folder, "." and ".." left out, in no particular order; none when it cannot be read.
    static std::vector<std::string> Names(const std::string& folder);
};

} // namespace plat
