// The processor. The clock is what the kernel measured ("cpu MHz"), else the frequency driver's
// highest clock: no second of sleeping to count time-stamp ticks, and no 32-bit wrap above 4.29 GHz.
#include "GetLocalCPUInfo.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::u16string_view kGroup = u"CPU";

// "0-7,9" -> the processors' numbers; false when the list does not parse.
bool ParseCpuList(const std::string& list, std::vector<unsigned>& cpus)
{
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, end - at);
        const size_t dash = item.find('-');
        char* stop = nullptr;
        const unsigned long first = std::strtoul(item.c_str(), &stop, 10);
        if (stop == item.c_str())
            return false;
        unsigned long last = first;
        if (dash != std::string::npos)
            last = std::strtoul(item.c_str() + dash + 1, nullptr, 10);
        if (last < first || last - first > 65536)
            return false;
        for (unsigned long cpu = first; cpu <= last; ++cpu)
            cpus.push_back(static_cast<unsigned>(cpu));
        at = end + 1;
    }
    return !cpus.empty();
}

} // namespace

int CGetLocalCPUInfo::Collect(InfoGroupMap& map) const
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize > 0) {
        Put(map, kGroup, u"PageSize", std::to_string(pageSize));
        // mmap places mappings at page boundaries: the page is the allocation granularity here.
        Put(map, kGroup, u"AllocationGranularity", std::to_string(pageSize));
    }

    std::string cpuinfo;
    ReadText("/proc/cpuinfo", cpuinfo);
    const size_t blockEnd = cpuinfo.find("\n\n");
    auto first = Fields(cpuinfo.substr(0, blockEnd), ':');

    std::vector<unsigned> online;
    if (ParseCpuList(ReadLine("/sys/devices/system/cpu/online"), online)) {
        Put(map, kGroup, u"NumberOfProcessors", std::to_string(online.size()));
        uint64_t mask = 0;
        bool fits = true;
        for (const unsigned cpu : online) {
            fits = fits && cpu < 64;
            if (cpu < 64)
                mask |= uint64_t{1} << cpu;
        }
        if (fits)
            Put(map, kGroup, u"ActiveProcessorMask", std::to_string(mask));
    } else if (!cpuinfo.empty()) {
        size_t count = 0;
        std::istringstream lines(cpuinfo);
        for (std::string line; std::getline(lines, line);)
            count += line.rfind("processor", 0) == 0 ? 1 : 0;
        Put(map, kGroup, u"NumberOfProcessors", std::to_string(count));
    }

    uint64_t family = 0, model = 0, stepping = 0;
    if (Number(first["cpu family"], family))
        Put(map, kGroup, u"ProcessorLevel", std::to_string(family));
    // The revision packs the model above the stepping, one byte each.
    if (Number(first["model"], model) && Number(first["stepping"], stepping))
        Put(map, kGroup, u"ProcessorRevision", std::to_string((model << 8) | (stepping & 0xff)));

    uint64_t mhz = 0;
    if (Number(first["cpu MHz"], mhz)) {
        Put(map, kGroup, u"CPUFreq", std::to_string(mhz) + "M");
    } else if (uint64_t khz = 0;
               Number(ReadLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"), khz)) {
        Put(map, kGroup, u"CPUFreq", std::to_string(khz / 1000) + "M");
    }
    // Written even when empty, as they always were: a reader sees that the machine did not say.
    Put(map, kGroup, u"CPUManID", first["vendor_id"]);
    Put(map, kGroup, u"CPUType", first["model name"]);
    return 0;
}
