// Mossel's folders (AppFolders.h).
#include "AppFolders.h"

#include "platform/core/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace mossel {

// Finds the user's Nimbra folder and the host's configuration folder, and makes single folders on
// request.
std::string NimbraDir()
{
    return plat::Folders::Join(plat::Folders::DocumentsDir(), "Nimbra");
}

const char* SdkConfigDir()
{
    const char* dir = std::getenv("TANSY_SDK_CONFIG_DIR");
    // A variable set to an empty string counts as unset.
    return dir && *dir ? dir : nullptr;
}

std::string HostConfigDir()
{
    const char* dir = SdkConfigDir();
    return dir ? std::string(dir) : plat::Folders::InstallDir();
}

bool MakeFolder(const std::string& path)
{
    struct stat st{};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // EEXIST means that something else made the name after the first stat, so its type is checked
    // again.
    return mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

} // namespace mossel
