// The library as the desktop program uses it: loaded by name with dlopen, GetLocalLog found by name and
// called with a UTF-16 path; and the sysglean-report command on this machine.
#include "localinfo/Sysglean.h"

#include "platform/core/TextCodec.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <set>
#include <sstream>

namespace {

size_t SeparatorLines(const std::string& text)
{
    const std::string separator(51, '=');
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line == separator + "\r" ? 1 : 0;
    return count;
}

class LoadedSysglean : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_library = dlopen(SYSGLEAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_getLocalLog = reinterpret_cast<GetLocalLogFunc>(dlsym(m_library, SYSGLEAN_GETLOCALLOG));
        ASSERT_NE(m_getLocalLog, nullptr) << dlerror();
    }
    void TearDown() override
    {
        if (m_library)
            dlclose(m_library);
    }

    void* m_library = nullptr;
    GetLocalLogFunc m_getLocalLog = nullptr;
};

TEST_F(LoadedSysglean, WritesAReportOfThisMachineToAUtf16Path)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("日志/LocalSystemInfo.log");
    std::filesystem::create_directories(dir.File("日志"));
    ASSERT_EQ(m_getLocalLog(plat::TextCodec::Utf8ToUtf16(path).c_str()), 0);

    const std::string report = testsupport::ReadFile(path);
    EXPECT_EQ(report.rfind("************************系统版本分区信息************************\r\n", 0), 0u);
    // System version, processor, memory and at least this test's own process.
    EXPECT_GE(SeparatorLines(report), 4u);
    EXPECT_NE(report.find("**************************进程内存信息**************************"),
              std::string::npos);
}

TEST_F(LoadedSysglean, ANullPathReturnsAtOnceAndAMissingFolderGetsNothing)
{
    EXPECT_EQ(m_getLocalLog(nullptr), EINVAL);
    testsupport::TempDir dir;
    EXPECT_EQ(m_getLocalLog(plat::TextCodec::Utf8ToUtf16(dir.File("missing/r.log")).c_str()), ENOENT);
    EXPECT_TRUE(testsupport::Tree(dir.Path()).empty());
}

// The dynamic symbol table (nm -D) holds the export under the library's version, and nothing of the
// writer, the collectors or the platform layer compiled into it. The version node's own symbol is the
// linker's choice (ld.bfd lists it, lld does not), so it is left out.
TEST(SysgleanExports, AreGetLocalLogAlone)
{
    FILE* pipe = ::popen("nm -D --defined-only '" SYSGLEAN_LIBRARY_FILE "'", "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string entry(line);
        std::string name =
            entry.substr(entry.rfind(' ') + 1, entry.find_last_not_of("\n") - entry.rfind(' '));
        if (name != "SYSGLEAN_1.0")
            names.insert(std::move(name));
    }
    ASSERT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"GetLocalLog@@SYSGLEAN_1.0"}));
}

TEST(SysgleanReport, WritesAReportWithItsSectionsOnThisMachine)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("report.log");
    ASSERT_EQ(std::system((std::string(SYSGLEAN_REPORT) + " '" + path + "'").c_str()), 0);
    EXPECT_GE(SeparatorLines(testsupport::ReadFile(path)), 3u);
    EXPECT_NE(
        std::system(
            (std::string(SYSGLEAN_REPORT) + " '" + dir.File("missing/r.log") + "' 2>/dev/null").c_str()),
        0);
}

} // namespace
