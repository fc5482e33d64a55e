// Memory. The machine's figures are /proc/meminfo's (kB, reported as bytes). Physical memory plus swap
// stands where the commit limit ("page file") stood. A process's working set is its resident size,
// its peak the high-water mark, its page-file use what it has in swap and its private use its private
// data (VmData). Every count is unsigned 64-bit: sizes of 2 GiB and more print without a sign.
#include "GetLocalMemoryInfo.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// A "<number> kB" field in bytes.
bool Bytes(std::map<std::string, std::string>& fields, const char* name, uint64_t& bytes)
{
    uint64_t kib = 0;
    if (!CGetLocalBaseInfo::Number(fields[name], kib))
        return false;
    bytes = kib * 1024;
    return true;
}

// Minor plus major faults from /proc/<pid>/stat; the name in parentheses may hold blanks and ')'.
bool PageFaults(const std::string& stat, uint64_t& faults)
{
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    std::vector<std::string> after;
    for (std::string field; fields >> field && after.size() < 10;)
        after.push_back(field);
    // Fields from the state on: minflt is the 8th, majflt the 10th.
    uint64_t minor = 0, major = 0;
    if (after.size() < 10 || !CGetLocalBaseInfo::Number(after[7], minor) ||
        !CGetLocalBaseInfo::Number(after[9], major))
        return false;
    faults = minor + major;
    return true;
}

} // namespace

int CGetLocalMemoryInfo::Collect(InfoGroupMap& map) const
{
    std::string text;
    if (!ReadText("/proc/meminfo", text))
        return errno ? errno : ENOENT;
    auto fields = Fields(text, ':');
    uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
    if (!Bytes(fields, "MemTotal", total))
        return ENODATA;
    if (!Bytes(fields, "MemAvailable", available))
        Bytes(fields, "MemFree", available);
    Bytes(fields, "SwapTotal", swapTotal);
    Bytes(fields, "SwapFree", swapFree);

    constexpr std::u16string_view group = u"SystemGlobalMemory";
    const uint64_t load = total ? (total - std::min(available, total)) * 100 / total : 0;
    Put(map, group, u"MemoryLoad", std::to_string(load));
    Put(map, group, u"TotalPhys", std::to_string(total));
    Put(map, group, u"AvailPhys", std::to_string(available));
    Put(map, group, u"TotalPageFile", std::to_string(total + swapTotal));
    Put(map, group, u"AvailPageFile", std::to_string(available + swapFree));
    return 0;
}

int CGetLocalMemoryInfo::CollectProcess(unsigned pid, InfoGroupMap& map) const
{
    const std::string folder = "/proc/" + std::to_string(pid);
    std::error_code ec;
    // Any length: the link is read into a string that grows to fit.
    const std::filesystem::path image = std::filesystem::read_symlink(Under(folder + "/exe"), ec);
    if (ec)
        return ec.value();
    if (image.empty())
        return ENOENT;
    std::string status;
    if (!ReadText(folder + "/status", status))
        return errno ? errno : ENOENT;
    auto fields = Fields(status, ':');

    InfoMap keys;
    Put(keys, u"ImageFileName", image.string());
    std::string stat;
    if (uint64_t faults = 0; ReadText(folder + "/stat", stat) && PageFaults(stat, faults))
        Put(keys, u"PageFaultCount", std::to_string(faults));
    const std::pair<std::u16string_view, const char*> sizes[] = {{u"PeakWorkingSetSize", "VmHWM"},
                                                                 {u"WorkingSetSize", "VmRSS"},
                                                                 {u"PagefileUsage", "VmSwap"},
                                                                 {u"PrivateUsage", "VmData"}};
    for (const auto& [key, field] : sizes)
        if (uint64_t bytes = 0; Bytes(fields, field, bytes))
            Put(keys, key, std::to_string(bytes));
    map[plat::TextCodec::Utf8ToUtf16(image.string())] = std::move(keys);
    return 0;
}

int CGetLocalMemoryInfo::CollectProcesses(ProcessGroupMap& map) const
{
    std::vector<unsigned> pids;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Under("/proc"), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() < 10)
            pids.push_back(static_cast<unsigned>(std::stoul(name)));
    }
    if (ec && pids.empty())
        return ec.value();
    // The process list in id order, visited from its end: processes of one executable print the
    // newest first.
    std::sort(pids.begin(), pids.end());
    for (auto pid = pids.rbegin(); pid != pids.rend(); ++pid) {
        InfoGroupMap one;
        if (CollectProcess(*pid, one) == 0 && !one.empty())
            map.emplace(one.begin()->first, std::move(one.begin()->second));
    }
    return map.empty() ? 0 : 1;
}
