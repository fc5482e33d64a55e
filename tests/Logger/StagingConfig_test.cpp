// The staging configuration handed to the log writer: which section the options land in and which
// items are written.
#include "Logger/StagingConfig.h"
#include "XLogTestHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace XLOGGER {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Make builds a staging file from an optional configuration file, a section name and a
// comma-separated option list, and hands back its path. The tests read that file again with
// FirstSection and ReadSection to see where each item went. The caller owns the staging file, so
// the tests unlink it when done.
TEST(StagingConfigTest, OptionsWithoutConfigFileGoToDefault)
{
    xlogtest::CXLogTestHome home;
    std::string staging;
    // "bare" has no equals sign and "=x" has no key, so both are skipped. The section name counts
    // only together with a configuration file.
    ASSERT_TRUE(CStagingConfig::Make(nullptr, "Ignored", "FileName=a.txt,bare,=x,LogFormat=%Y", staging));
    EXPECT_EQ(staging.find(home.File("cache/Tansy/tmp/XLg")), 0u);
    EXPECT_EQ(CStagingConfig::FirstSection(staging), "Default");
    EXPECT_EQ(CStagingConfig::ReadSection(staging, "Default"),
              (Items{{"FileName", "a.txt"}, {"LogFormat", "%Y"}}));
    unlink(staging.c_str());
}

TEST(StagingConfigTest, CopiedConfigFileTakesOptionsInItsFirstSectionOrTheNamedOne)
{
    xlogtest::CXLogTestHome home;
    const std::string config = home.File("log.ini");
    testsupport::WriteFile(config, "; comment\n[Main]\nFileName=old.txt\nKeep=1\n\n[Other]\nX=2\n");

    std::string staging;
    ASSERT_TRUE(CStagingConfig::Make(config.c_str(), nullptr, "filename=new.txt,FileSize=40", staging));
    EXPECT_EQ(CStagingConfig::ReadSection(staging, "Main"),
              (Items{{"filename", "new.txt"}, {"Keep", "1"}, {"FileSize", "40"}}));
    EXPECT_EQ(CStagingConfig::ReadSection(staging, "Other"), (Items{{"X", "2"}}));
    // The options go into the copy; the user's own file must stay as it was.
    EXPECT_EQ(testsupport::ReadFile(config), "; comment\n[Main]\nFileName=old.txt\nKeep=1\n\n[Other]\nX=2\n");
    unlink(staging.c_str());

    ASSERT_TRUE(CStagingConfig::Make(config.c_str(), "New", "A=b", staging));
    // The named section did not exist and was added; looking it up as "new" shows that section
    // names ignore case too.
    EXPECT_EQ(CStagingConfig::ReadSection(staging, "new"), (Items{{"A", "b"}}));
    unlink(staging.c_str());
}

TEST(StagingConfigTest, ConfigWithoutSectionsIsRefused)
{
    xlogtest::CXLogTestHome home;
    const std::string config = home.File("empty.ini");
    testsupport::WriteFile(config, "key=value\n");
    std::string staging;
    EXPECT_FALSE(CStagingConfig::Make(config.c_str(), nullptr, "A=b", staging));
    EXPECT_NE(home.ErrorLog().find("查询文件默认节名称失败."), std::string::npos);
    unlink(staging.c_str());
}

TEST(StagingConfigTest, OptionsOf512CharactersWriteNothing)
{
    xlogtest::CXLogTestHome home;
    // 9 characters of key and equals sign plus 502 make 511, the longest list still taken.
    std::string options = "FileName=" + std::string(511 - 9, 'a');
    ASSERT_EQ(options.size(), 511u);
    std::string staging;
    ASSERT_TRUE(CStagingConfig::Make(nullptr, nullptr, options.c_str(), staging));
    EXPECT_EQ(CStagingConfig::ReadSection(staging, "Default").size(), 1u);
    unlink(staging.c_str());
    options += "a";
    // One character more and the whole list is left out rather than cut, yet Make still succeeds.
    ASSERT_TRUE(CStagingConfig::Make(nullptr, nullptr, options.c_str(), staging));
    EXPECT_TRUE(CStagingConfig::ReadSection(staging, "Default").empty());
    unlink(staging.c_str());
}

} // namespace
} // namespace XLOGGER
