// The report's order and banners. The report has no header or trailer of its own: its first line is
// the banner of the first section that has data.
#include "LocalInfoReport.h"

#include "GetLocalAppInfo.h"
#include "GetLocalCPUInfo.h"
#include "GetLocalDiskInfo.h"
#include "GetLocalMemoryInfo.h"
#include "GetSystemVersionInfo.h"
#include "LocalInfoLog.h"

namespace {

constexpr std::u16string_view kSystemBanner =
    u"************************系统版本分区信息************************";
constexpr std::u16string_view kCpuBanner = u"**************************  CPU信息  **************************";
constexpr std::u16string_view kDiskBanner =
    u"**************************磁盘分区信息**************************";
constexpr std::u16string_view kAppBanner =
    u"**************************  竞品信息  **************************";
constexpr std::u16string_view kMemoryBanner =
    u"**************************  内存信息  **************************";
constexpr std::u16string_view kProcessBanner =
    u"**************************进程内存信息**************************";

// Banner, groups, then two more line ends: three empty lines follow a section's last key.
template <class Groups>
void WriteSection(CLocalInfoLog& log, std::u16string_view banner, const std::function<void(Groups&)>& collect,
                  int& firstError)
{
    if (!collect)
        return;
    Groups groups;
    collect(groups);
    if (groups.empty())
        return;
    for (const int result : {log.WriteLine(banner), log.WriteGroups(groups), log.WriteLine(u"\r\n")})
        if (firstError == 0)
            firstError = result;
}

} // namespace

CLocalInfoReport::tagSections CLocalInfoReport::MachineSections(const std::string& root)
{
    tagSections sections;
    sections.systemVersion = [root](InfoGroupMap& map) { CGetSystemVersionInfo(root).Collect(map); };
    sections.processor = [root](InfoGroupMap& map) { CGetLocalCPUInfo(root).Collect(map); };
    sections.drives = [root](InfoGroupMap& map) { CGetLocalDiskInfo(root).Collect(map); };
    sections.installedClients = [root](InfoGroupMap& map) { CGetLocalAppInfo(root).Collect(map); };
    sections.memory = [root](InfoGroupMap& map) { CGetLocalMemoryInfo(root).Collect(map); };
    sections.processes = [root](ProcessGroupMap& map) { CGetLocalMemoryInfo(root).CollectProcesses(map); };
    return sections;
}

int CLocalInfoReport::Write(const std::string& path, const tagSections& sections)
{
    CLocalInfoLog log(path);
    // An earlier report at this path is moved aside so this one starts a file of its own; when that
    // fails, the report is appended to it.
    CLocalInfoLog::Rotate(path);
    int firstError = 0;
    WriteSection(log, kSystemBanner, sections.systemVersion, firstError);
    WriteSection(log, kCpuBanner, sections.processor, firstError);
    WriteSection(log, kDiskBanner, sections.drives, firstError);
    WriteSection(log, kAppBanner, sections.installedClients, firstError);
    WriteSection(log, kMemoryBanner, sections.memory, firstError);
    WriteSection(log, kProcessBanner, sections.processes, firstError);
    return firstError;
}
