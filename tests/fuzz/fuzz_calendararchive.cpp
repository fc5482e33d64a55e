// libFuzzer target of the automation module's calendar archive reader (message 1064) over outside
// bytes: the input is the downloaded archive, read from a folder of its own as the handler reads it.
// Aborts besides a crash when the archive file changed, when a success's text is not the document it
// left beside the archive (or that document passes the bound), when a failure has a text or leaves a
// document, or when the folder holds anything else (a temporary file, a file named by an entry).
#include "FuzzHome.h"

#include "automation/CalendarArchive.h"
#include "platform/core/TextCodec.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Small, so that packed inputs reach it fast.
constexpr uint64_t kBound = 256 * 1024;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

const std::string& Folder()
{
    static const std::string folder = fuzzhome::Home() + "/cache";
    return folder;
}

size_t Entries(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code error;
    fs::remove_all(Folder(), error);
    fs::create_directory(Folder());
    const std::string archive = Folder() + "/calendar.zip";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzhome::WriteFile(archive, bytes);
    const std::string document = mossel::CalendarDocumentPath(archive);

    const mossel::CalendarText failed = mossel::ReadCalendarArchive(-1, archive, kBound);
    Check(failed.result == -1 && failed.text.empty() && !fs::exists(document));

    const mossel::CalendarText read = mossel::ReadCalendarArchive(0, archive, kBound);
    Check(fuzzhome::ReadFile(archive) == bytes);
    if (read.result == 0) {
        const std::string written = fuzzhome::ReadFile(document);
        Check(written.size() <= kBound);
        Check(read.text == plat::TextCodec::Utf8ToUtf16(written));
        Check(Entries(Folder()) == 2);
    } else {
        Check(read.result == -1 && read.text.empty() && !fs::exists(document));
        Check(Entries(Folder()) == 1);
    }
    return 0;
}
