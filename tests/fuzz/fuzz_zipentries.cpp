// libFuzzer target of the program's unpacking of downloaded archives (UnzipFile over minizip): any
// bytes as the archive, unpacked into a folder that holds a link to a folder beside it. Aborts when
// anything lands outside the destination (beside it, or through the planted link) or when the
// destination holds anything but folders and files besides the link.
#include "FuzzHome.h"

#include "app/ZipArchive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string g_work;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsEmptyFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(folder)) && fs::is_empty(folder, error) && !error;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_work = fuzzhome::Home() + "/work";
    fs::create_directories(g_work);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path work = g_work;
    const fs::path dest = work / "dest";
    const fs::path outside = work / "outside";
    const fs::path archive = work / "in.zip";
    std::error_code error;
    fs::remove_all(dest, error);
    fs::remove_all(outside, error);
    fs::create_directories(dest);
    fs::create_directories(outside);
    fs::create_directory_symlink("../outside", dest / "link");
    fuzzhome::WriteFile(archive, std::string(reinterpret_cast<const char*>(data), size));

    UnzipFile(archive.string(), dest.string());

    Check(IsEmptyFolder(outside));
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(work)) {
        (void)entry;
        ++entries;
    }
    Check(entries == 3); // dest, outside and the archive
    Check(fs::is_symlink(dest / "link") && fs::read_symlink(dest / "link") == "../outside");
    for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        if (it->path() == dest / "link") {
            it.disable_recursion_pending();
            continue;
        }
        Check(fs::is_directory(status) || fs::is_regular_file(status));
    }
    return 0;
}
