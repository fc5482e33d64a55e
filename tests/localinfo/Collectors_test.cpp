// The collectors over fixture trees: a root folder holding the few files of /proc, /sys and /etc a
// collector reads, written by each test, so every value is known. Symbolic links in a fixture /proc
// stand for the kernel's links (exe) and point at paths that need not exist.
#include "localinfo/GetLocalAppInfo.h"
#include "localinfo/GetLocalCPUInfo.h"
#include "localinfo/GetLocalDiskInfo.h"
#include "localinfo/GetLocalMemoryInfo.h"
#include "localinfo/GetSystemVersionInfo.h"

#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Builds a private file tree for each test, runs one collector with that tree as its root, and
// compares the returned maps with values worked out by hand. Paths passed to the helpers start
// with a slash and are appended to the temporary folder's path, so /proc/meminfo lands inside the
// fixture. The files must be in place before Collect runs, because that is when they are read.
// Every test gets a fresh tree, so a file it does not write is missing for the collector, and
// several tests rely on that.
class FixtureRoot : public ::testing::Test
{
protected:
    void Put(const std::string& path, const std::string& text)
    {
        fs::create_directories(fs::path(m_root.Path() + path).parent_path());
        testsupport::WriteFile(m_root.Path() + path, text);
    }
    void Link(const std::string& path, const std::string& target)
    {
        fs::create_directories(fs::path(m_root.Path() + path).parent_path());
        // The target is stored as given, without the fixture root, so a link to /usr/bin/tool
        // reads back as exactly that path. A test that wants a link to resolve inside the tree has
        // to give a relative target or prepend Root() itself.
        fs::create_symlink(target, m_root.Path() + path);
    }
    void Dir(const std::string& path) { fs::create_directories(m_root.Path() + path); }
    // A process: its executable and status; stat only when faults are given.
    void Process(unsigned pid, const std::string& exe, const std::string& status,
                 const std::string& stat = {})
    {
        const std::string folder = "/proc/" + std::to_string(pid);
        Link(folder + "/exe", exe);
        Put(folder + "/status", status);
        if (!stat.empty())
            Put(folder + "/stat", stat);
    }
    const std::string& Root() const { return m_root.Path(); }

    testsupport::TempDir m_root;
};

using Collectors = FixtureRoot;

// The load is the share of MemTotal that is not available: (16000000 - 4000000) / 16000000 = 75
// percent. The page file figures add swap to memory: (16000000 + 2000000) * 1024 = 18432000000 in
// total and (4000000 + 1500000) * 1024 = 5632000000 available. MemFree is given a different value
// from MemAvailable, so using the wrong one would show.
TEST_F(Collectors, MemoryStatusComesFromMeminfoInBytes)
{
    Put("/proc/meminfo",
        "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
        "MemAvailable:    4000000 kB\nSwapTotal:       2000000 kB\nSwapFree:        1500000 kB\n");
    InfoGroupMap map;
    ASSERT_EQ(CGetLocalMemoryInfo(Root()).Collect(map), 0);
    const InfoMap expected = {{u"MemoryLoad", u"75"},
                              {u"TotalPhys", u"16384000000"},
                              {u"AvailPhys", u"4096000000"},
                              {u"TotalPageFile", u"18432000000"},
                              {u"AvailPageFile", u"5632000000"}};
    EXPECT_EQ(map, (InfoGroupMap{{u"SystemGlobalMemory", expected}}));
}

TEST_F(Collectors, NoMeminfoLeavesTheMemoryMapEmpty)
{
    InfoGroupMap map;
    EXPECT_NE(CGetLocalMemoryInfo(Root()).Collect(map), 0);
    EXPECT_TRUE(map.empty());
}

// The numeric folders under /proc are the candidates, and a group needs both the exe link and the
// status file. Sizes go from kB to bytes, so 300 kB becomes 307200.
TEST_F(Collectors, TwoProcessesOfOneExecutableGiveTwoGroupsTheLaterEnumeratedFirst)
{
    Process(100, "/usr/bin/tool", "Name: tool\nVmHWM:      200 kB\nVmRSS:      100 kB\n");
    Process(2000, "/usr/bin/tool", "Name: tool\nVmHWM:      400 kB\nVmRSS:      300 kB\n");
    // No VmHWM here: a missing status line must not cost the process its group.
    Process(300, "/usr/bin/other", "VmRSS:      1 kB\n");
    // A kernel thread has no executable: it is left out, as is a process whose status is gone.
    Put("/proc/2/status", "Name: kthreadd\n");
    Link("/proc/400/exe", "/usr/bin/gone");
    // A folder whose name is not a number must not be taken for a process.
    Dir("/proc/self");

    ProcessGroupMap map;
    ASSERT_EQ(CGetLocalMemoryInfo(Root()).CollectProcesses(map), 1);
    // Two groups share a title, so the walk is copied into a list that checks their order as well
    // as their content. Process 2000 comes before process 100.
    std::vector<std::pair<std::u16string, std::u16string>> seen;
    for (const auto& [title, keys] : map)
        seen.emplace_back(title, keys.at(u"WorkingSetSize"));
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"/usr/bin/other", u"1024"}, {u"/usr/bin/tool", u"307200"}, {u"/usr/bin/tool", u"102400"}};
    EXPECT_EQ(seen, expected);
}

// The fault count is the sum of the minor and major faults in stat, 3000000000 + 7. The process
// name holds spaces and a closing parenthesis, so the fields can only be counted from the last
// parenthesis; counting from the first would shift them. VmSwap gives PagefileUsage and VmData
// gives PrivateUsage, each times 1024.
TEST_F(Collectors, AProcessGroupPrintsItsSizesUnsignedFromTwoGibibytesUp)
{
    // 3 GiB resident, 5 GiB peak: a 32-bit signed print would show these negative or wrapped.
    Process(42, "/opt/big app/bin/Big",
            "VmHWM:\t5242880 kB\nVmRSS:\t3145728 kB\nVmSwap:\t2097152 kB\nVmData:\t4194304 kB\n",
            "42 (big (app) x) S 1 42 42 0 -1 4194560 3000000000 0 7 0 12 3 0 0 20 0 1 0 100 0 0");
    InfoGroupMap map;
    ASSERT_EQ(CGetLocalMemoryInfo(Root()).CollectProcess(42, map), 0);
    const InfoMap expected = {{u"ImageFileName", u"/opt/big app/bin/Big"}, {u"PageFaultCount", u"3000000007"},
                              {u"PeakWorkingSetSize", u"5368709120"},      {u"WorkingSetSize", u"3221225472"},
                              {u"PagefileUsage", u"2147483648"},           {u"PrivateUsage", u"4294967296"}};
    // The path keeps its case: Linux names are case-sensitive.
    EXPECT_EQ(map, (InfoGroupMap{{u"/opt/big app/bin/Big", expected}}));
}

// The sum is 1000 + 234 = 1234. The file a.bin can also be reached through file-link, loop and
// again, and none of these may add to it. The link loop points back to /data, so a walk without a
// guard would not end there. A missing folder counts as 0.
TEST_F(Collectors, FolderWalkEndsOnALinkLoopAndCountsLinkedFilesOnce)
{
    Put("/data/a.bin", std::string(1000, 'a'));
    Put("/data/sub/b.bin", std::string(234, 'b'));
    Link("/data/sub/loop", "..");
    Link("/data/sub/again", Root() + "/data");
    Link("/data/sub/file-link", Root() + "/data/a.bin");
    EXPECT_EQ(CGetLocalDiskInfo::GetFolderSize(Root() + "/data"), 1234u);
    EXPECT_EQ(CGetLocalDiskInfo::GetFolderSize(Root() + "/none"), 0u);
}

TEST_F(Collectors, DrivesAreTheMountsOfDevicesSharesAndTheRoot)
{
    // Of the seven rows four remain. The proc and tmpfs rows have no device or share behind them,
    // and the /etc/hosts row mounts a single file from the device already listed as the root. The
    // blank in "My Disk" is written as octal 040, and the shared:5 field shows that the file
    // system type must be looked for after the lone dash, not at a fixed column.
    Put("/proc/self/mountinfo", "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                                "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                                "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
                                "30 27 8:1 / /media/My\\040Disk rw shared:5 - vfat /dev/sdb1 rw\n"
                                "31 27 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
                                "32 27 254:0 /var/lib/x/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
                                "33 27 0:41 / /mnt/gone rw - ext4 /dev/sdc1 rw\n");
    Dir("/media/My Disk");
    Dir("/mnt/share");
    Put("/dev/vda", "");
    Put("/dev/sdb1", "");
    // The label is the name of the link, with its blank written as hexadecimal 20, and the
    // relative target leads to /dev/sdb1 in the fixture. That ties the label to the mount of
    // /dev/sdb1, while /dev/vda has no such link and so an empty RootPathName.
    Link("/dev/disk/by-label/USB\\x20STICK", "../../sdb1");

    CGetLocalDiskInfo disks(Root());
    std::vector<CGetLocalDiskInfo::tagMount> mounts;
    ASSERT_EQ(disks.GetDriveRoots(mounts), 0);
    std::vector<std::string> points;
    for (const auto& mount : mounts)
        points.push_back(mount.mountPoint);
    // The order is that of the mount table. /mnt/gone is listed although its folder was never
    // made; only Collect finds out that it cannot be queried.
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/My Disk", "/mnt/share", "/mnt/gone"}));

    InfoGroupMap map;
    ASSERT_EQ(disks.Collect(map), 0);
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[u"/media/My Disk"][u"RootPathName"], u"USB STICK");
    EXPECT_EQ(map[u"/"][u"RootPathName"], u"");
    // These figures come from the file system that holds the fixture and differ between machines,
    // so the test asks only that they are filled in.
    for (const char16_t* key :
         {u"VolumeSerialNumber", u"MaximumComponentLength", u"FileSystemFlags", u"FreeBytesAvailableToCaller",
          u"TotalNumberOfBytes", u"TotalNumberOfFreeBytes"})
        EXPECT_FALSE(map[u"/"][key].empty()) << plat::TextCodec::Utf16ToUtf8(key);
    // A mount point that cannot be asked is written with its size alone.
    EXPECT_EQ(map[u"/mnt/gone"], (InfoMap{{u"Size", u"0"}}));
}

TEST_F(Collectors, NoMountTableLeavesTheDrivesEmpty)
{
    InfoGroupMap map;
    EXPECT_NE(CGetLocalDiskInfo(Root()).Collect(map), 0);
    EXPECT_TRUE(map.empty());
}

// The release 6.1.76-1-amd64 is split into 6, 1 and 76, the number ending at the dash, while
// KernelRelease keeps the whole text without its line feed. The fixture has no /etc/os-release, so
// the copy under /usr/lib is read; its comment and empty line are skipped and the quotes around
// values removed.
TEST_F(Collectors, SystemVersionFromTheKernelAndOsRelease)
{
    Put("/proc/sys/kernel/ostype", "Linux\n");
    Put("/proc/sys/kernel/osrelease", "6.1.76-1-amd64\n");
    Put("/proc/sys/kernel/version", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1\n");
    Put("/usr/lib/os-release",
        "# fallback file\nNAME=\"Debian GNU/Linux\"\n\nID=debian\nVERSION_ID=\"12\"\n");
    InfoGroupMap map;
    ASSERT_EQ(CGetSystemVersionInfo(Root()).Collect(map), 0);
    const InfoMap expected = {{u"MajorVersion", u"6"},
                              {u"MinorVersion", u"1"},
                              {u"BuildNumber", u"76"},
                              {u"KernelName", u"Linux"},
                              {u"KernelRelease", u"6.1.76-1-amd64"},
                              {u"KernelVersion", u"#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1"},
                              {u"OSName", u"Debian GNU/Linux"},
                              {u"OSId", u"debian"},
                              {u"OSVersionId", u"12"}};
    EXPECT_EQ(map, (InfoGroupMap{{u"System Version", expected}}));
}

// The online list 0-3,6 names processors 0, 1, 2, 3 and 6, which makes five, and sets the mask
// bits 1 + 2 + 4 + 8 + 64 = 79. The count follows this list, not the two blocks in cpuinfo. The
// vendor comes from the first block, so "Other" in the second must not replace it. The frequency
// file is in kHz: 4700000 becomes 4700M.
TEST_F(Collectors, ProcessorFromCpuinfoTheOnlineListAndTheFrequencyDriver)
{
    Put("/proc/cpuinfo",
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
        "model name\t: Intel(R) Core(TM) i7\nstepping\t: 10\n\nprocessor\t: 1\nvendor_id\t: Other\n");
    Put("/sys/devices/system/cpu/online", "0-3,6\n");
    Put("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4700000\n");
    InfoGroupMap map;
    ASSERT_EQ(CGetLocalCPUInfo(Root()).Collect(map), 0);
    InfoMap& cpu = map[u"CPU"];
    EXPECT_EQ(cpu[u"NumberOfProcessors"], u"5");
    EXPECT_EQ(cpu[u"ActiveProcessorMask"], u"79");
    EXPECT_EQ(cpu[u"ProcessorLevel"], u"6");
    EXPECT_EQ(cpu[u"ProcessorRevision"], std::u16string(u"40458")); // 158 << 8 | 10
    // Above 4.29 GHz, where 32 bits of counter ticks a second would wrap.
    EXPECT_EQ(cpu[u"CPUFreq"], u"4700M");
    EXPECT_EQ(cpu[u"CPUManID"], u"GenuineIntel");
    EXPECT_EQ(cpu[u"CPUType"], u"Intel(R) Core(TM) i7");
    EXPECT_FALSE(cpu[u"PageSize"].empty());
}

// With nothing to read, Collect still returns 0, unlike the memory and drive collectors. An
// unknown frequency leaves its key out instead of writing an empty value, and count can tell the
// two apart.
TEST_F(Collectors, AProcessorThatSaysNothingStillGetsItsNameKeysEmpty)
{
    InfoGroupMap map;
    ASSERT_EQ(CGetLocalCPUInfo(Root()).Collect(map), 0);
    EXPECT_EQ(map[u"CPU"][u"CPUManID"], u"");
    EXPECT_EQ(map[u"CPU"][u"CPUType"], u"");
    EXPECT_EQ(map[u"CPU"].count(u"CPUFreq"), 0u);
}

// Folders are looked for below the fixture root but reported without it, as the expected paths
// show. The plain file under /opt has the right place but is no folder, so it gives no row.
TEST_F(Collectors, InstalledClientsAreTheRowsWithAFolderSortedByName)
{
    Dir("/opt/baidunetdisk");
    Dir(plat::Folders::HomeDir() + "/.dropbox-dist");
    Put("/opt/360yunpan", "a file, not a folder");
    InfoGroupMap map;
    ASSERT_EQ(CGetLocalAppInfo(Root()).Collect(map), 0);
    const InfoMap expected = {
        {u"Dropbox", plat::TextCodec::Utf8ToUtf16(plat::Folders::HomeDir() + "/.dropbox-dist")},
        {u"百度云", u"/opt/baidunetdisk"}};
    EXPECT_EQ(map, (InfoGroupMap{{u"安装的竞品", expected}}));
}

// Finding no client is a normal result: the return value is 0, and not even the group title is
// added to the map.
TEST_F(Collectors, NoClientInstalledLeavesTheMapEmpty)
{
    InfoGroupMap map;
    ASSERT_EQ(CGetLocalAppInfo(Root()).Collect(map), 0);
    EXPECT_TRUE(map.empty());
}

} // namespace
