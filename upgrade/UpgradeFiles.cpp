// The upgrade's shared files (UpgradeFiles.h).
#include "upgrade/UpgradeFiles.h"

#include "platform/core/FileIo.h"
#include "platform/core/FileOps.h"
#include "platform/core/Folders.h"
#include "platform/markup/Markup.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// Mode 0700 keeps the folder to its user; asking for it on each call spares the callers a check of
// their own before they put files there.
std::string UpgradeTempFolder()
{
    const std::string folder = plat::Folders::Join(plat::Folders::ConfigDir(), "Upgrade/temp");
    plat::Folders::MakeDirs(folder, 0700);
    return folder;
}

std::string PackageName(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos)
        return DEFAULT_PACKAGE_NAME;
    return name;
}

std::string PackagePath(const std::string& folder, const std::string& url)
{
    return plat::Folders::Join(folder, PackageName(url));
}

std::string InstallerPath(const std::string& packagePath)
{
    const size_t slash = packagePath.rfind('/');
    const size_t dot = packagePath.rfind('.');
    // Only a dot inside the last segment, and not at its start, begins an extension: "/a.b/setup"
    // gives "/a.b/setup_TEMP". Without a slash, slash + 1 wraps round to 0, so the last test also
    // catches a bare name such as ".setup".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return packagePath + "_TEMP";
    return packagePath.substr(0, dot) + "_TEMP" + packagePath.substr(dot);
}

bool WriteVersionInfo(const std::string& path, const tagVersionInfo& info, bool full)
{
    auto element = [](const char* name, const std::string& text) {
        return std::string("<") + name + ">" + CMarkup::EscapeText(text) + "</" + name + ">";
    };
    std::string doc = "<versioninfo>" + element("version", info.version) + element("url", info.url) +
                      element("size", info.size) + element("md5", info.md5);
    if (full)
        doc += element("result", info.result) + element("ClientVersion", info.clientVersion);
    doc += "</versioninfo>";

    // A new file put in place whole: a reader never sees a half-written or mixed file.
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The text is synced before the rename, so that a crash cannot leave the final name on a file
    // whose content never reached the disk.
    const bool written = plat::WriteAll(fd, doc) == 0 && fsync(fd) == 0;
    close(fd);
    if (!written || plat::ReplaceFile(temporary, path) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadVersionInfo(const std::string& path, tagVersionInfo& info)
{
    info = {};
    CMarkup xml;
    if (!xml.Load(path) || !xml.FindElem())
        return false;
    const std::pair<const char*, std::string*> fields[] = {
        {"version", &info.version}, {"url", &info.url},       {"size", &info.size},
        {"md5", &info.md5},         {"result", &info.result}, {"ClientVersion", &info.clientVersion}};
    // The position in xml advances only on a match: with "size" missing, its probe is dropped and
    // "md5" is still searched for from behind "url".
    for (const auto& [name, text] : fields) {
        CMarkup probe(xml); // a missing element must not move the search past the ones behind it
        if (probe.FindChildElem(name)) {
            *text = probe.GetChildData();
            xml = probe;
        }
    }
    return true;
}

bool DigestEquals(const std::string& a, const std::string& b)
{
    if (a.size() != 32 || b.size() != 32)
        return false;
    for (size_t i = 0; i < 32; ++i) {
        // Testing a alone is enough: a character of b that equals a hexadecimal digit without
        // regard to case is one too.
        if (!std::isxdigit(static_cast<unsigned char>(a[i])) ||
            std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

int MD5DescriptorToHex(std::string& hex, int fd)
{
    hex.clear();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return -1;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        // pread takes its own offset, so the descriptor's file position is neither used nor moved
        // and the caller can go on reading where it was.
        const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer, static_cast<size_t>(got));
        offset += got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return -1;
    static const char kDigits[] = "0123456789ABCDEF";
    // hex gets its first digit here, after the last step that can fail, so each -1 above leaves it
    // empty. The high half comes first: byte 0x3F gives "3F", and MD5's 16 bytes give 32 digits.
    for (unsigned i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return 0;
}

int MD5FileToHex(std::string& hex, const char* path)
{
    hex.clear();
    // A null path shares the -1 of a file that does not open.
    const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return -1;
    const int result = MD5DescriptorToHex(hex, fd);
    close(fd);
    return result;
}
