// The upgrader's readers of files whose contents came from a server: versioninfo.xml (texts of the
// version check's answer) and a package file (a state header and the bytes a download stored). The
// first byte picks the reader.
//   versioninfo.xml: what is read, written again and read back, is the same;
//   package file: an accepted copy holds exactly the header's total of bytes from offset 460, a refused
//   one leaves no copy.
#include "upgrade/DownloadState.h"
#include "upgrade/UpgradeFiles.h"

#include "FuzzHome.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string folder = fuzzhome::Home();
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::string path = folder + "/versioninfo.xml";
        fuzzhome::WriteFile(path, bytes);
        tagVersionInfo first;
        if (!ReadVersionInfo(path, first))
            return 0;
        if (!WriteVersionInfo(path, first, true))
            std::abort();
        tagVersionInfo again;
        if (!ReadVersionInfo(path, again) || again.version != first.version || again.url != first.url ||
            again.size != first.size || again.md5 != first.md5 || again.result != first.result ||
            again.clientVersion != first.clientVersion)
            std::abort();
        return 0;
    }
    const std::string package = folder + "/setup.bin";
    const std::string copy = folder + "/setup_TEMP.bin";
    fuzzhome::WriteFile(package, bytes);
    fuzzhome::WriteFile(copy, "older copy");
    if (!CopyPayload(copy.c_str(), package.c_str())) {
        if (access(copy.c_str(), F_OK) == 0)
            std::abort();
        return 0;
    }
    tagDownloadState header;
    std::string digest;
    std::string version;
    if (!ReadDownloadState(package, header, digest, version) || header.total != header.done ||
        bytes.size() < kStateHeaderSize + header.total ||
        fuzzhome::ReadFile(copy) != bytes.substr(kStateHeaderSize, header.total))
        std::abort();
    return 0;
}
