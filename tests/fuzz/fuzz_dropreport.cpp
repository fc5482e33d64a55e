// libFuzzer target of what reaches a download job from outside: the copy hook's report of a copy
// (source and destination paths, VDDropFolder.h) and the names of a cloud listing that become local
// names (CVDDownloadFileTask::ChildPath). Besides a crash, the run aborts when a report whose source is
// not the waiting job's placeholder reaches that job, when the job's own placeholder is not taken, or
// when a cloud name yields a path that is not one plain component right below the target folder.
#include "vdrive/VDDownloadFileTask.h"
#include "vdrive/VDDropFolder.h"

#include "FuzzHome.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& home = fuzzhome::Home();
    static const std::string target = [] {
        const std::string dir = home + "/target";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string source = input.substr(0, cut);
    const std::string destination = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    std::string placeholder;
    const uint64_t job = vddrop::OpenSlot(&placeholder);
    if (job == 0)
        std::abort();
    const bool refused = vddrop::SetDownLoadDir(source, destination);
    const std::string taken = vddrop::GetDownLoadDir(job);
    std::string plain = source;
    while (plain.size() > 1 && plain.back() == '/')
        plain.pop_back();
    const bool own = plain == placeholder;
    if (own && (!refused || taken != destination))
        std::abort();
    if (!own && !taken.empty())
        std::abort();
    // The job's own placeholder is always taken.
    if (!vddrop::SetDownLoadDir(placeholder, destination) || vddrop::GetDownLoadDir(job) != destination)
        std::abort();
    vddrop::CloseSlot(job);

    const std::string child = CVDDownloadFileTask::ChildPath(target, source);
    if (!child.empty()) {
        if (child != target + "/" + source || source.find('/') != std::string::npos || source == "." ||
            source == ".." || source.empty())
            std::abort();
        for (const unsigned char c : source)
            if (c < 0x20 || c == 0x7F)
                std::abort();
    }
    return 0;
}
