// The paths of the engine's database files under the documents folder.
#include "engine/DatabasePath.h"

#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"

namespace {

// Hands on AccountDir's refusal as an empty path, so that a bad account name never yields a path
// made from the file name alone.
std::string InAccountDir(const std::string& account, const char* file)
{
    const std::string dir = AccountDir(account);
    return dir.empty() ? std::string() : plat::Folders::Join(dir, file);
}

} // namespace

std::string TansyDataDir()
{
    return plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy");
}

std::string LoginDBPath()
{
    return plat::Folders::Join(TansyDataDir(), "tansy.db");
}

std::string AccountDBPath()
{
    return plat::Folders::Join(TansyDataDir(), "account.db");
}

std::string AccountDir(const std::string& account)
{
    const std::string name = plat::TextCodec::AnsiToUtf8(account);
    // Checked after the conversion, on the very bytes that become the path component: ".." or
    // "a/b" would lead elsewhere than a folder directly inside the data folder, and a NUL would
    // cut the path short in C calls.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {};
    return plat::Folders::Join(TansyDataDir(), name);
}

std::string UserDBPath(const std::string& account)
{
    return InAccountDir(account, "user.db");
}

std::string CalDBPath(const std::string& account)
{
    return InAccountDir(account, "cal.db");
}
