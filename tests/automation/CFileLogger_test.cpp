// Mossel's log file: the byte transform read back, thresholds and the long prefix, rotation at the size
// limit with one older file, and the upload flag an ERROR raises in the machine hive, also when nothing
// is written.
#include "automation/CFileLogger.h"

#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// Runs the logger against a temporary folder and checks both places its calls leave traces, the
// log file and a value in the machine hive. The fixture points both registry hives into that
// folder before each test, so a raised flag can be read without touching other settings. Log text
// is stored transformed, so the tests read it through a helper that applies the same nibble swap
// again, which restores the original bytes.
std::string ReadBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    CFileLogger::SwapNibbles(text);
    return text;
}

class FileLogger : public ::testing::Test
{
protected:
    void SetUp() override { SetHives("hives"); }
    // The hive folders are set through static calls, so the setting outlives the fixture object
    // and has to be changed here, before the temporary folder goes.
    void TearDown() override
    {
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, "");
        plat::RegHives::SetFolder(plat::RegHive::LocalMachine, "");
    }

    void SetHives(const char* name)
    {
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_dir.File(std::string(name) + "/user"));
        plat::RegHives::SetFolder(plat::RegHive::LocalMachine, m_dir.File(std::string(name) + "/machine"));
    }

    // A key that cannot be opened yields an empty string, so "never raised" compares equal to "".
    std::string UploadFlag() const
    {
        plat::RegKey key;
        std::string value;
        if (key.Open(plat::RegHive::LocalMachine, "SOFTWARE\\Quorlane\\Tansy") == plat::kErrorSuccess)
            key.QueryString("UpLoadLog", value);
        return value;
    }

    testsupport::TempDir m_dir;
    // Initialised from m_dir, so it must stay declared after it.
    std::string m_log = m_dir.File("MOSSEL.log");
};

TEST_F(FileLogger, EveryByteIsStoredWithItsHalvesSwapped)
{
    std::string bytes = "A\r\n";
    CFileLogger::SwapNibbles(bytes);
    // 'A' is 0x41 and becomes 0x14; "\r" 0x0D becomes 0xD0 and "\n" 0x0A becomes 0xA0.
    EXPECT_EQ(bytes, std::string("\x14\xD0\xA0", 3));

    CFileLogger logger;
    ASSERT_EQ(logger.Open(m_log, 2, 5, true, 2), 0);
    logger.Info("Application logout!");
    logger.Debug("not at threshold 2");
    const std::string text = ReadBack(m_log);
    // regex_match must cover the whole text, so this also proves that the Debug line was left out.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[INFO\] Application logout!\r\n)")))
        << text;
    EXPECT_EQ(UploadFlag(), "") << "only an ERROR asks for an upload";
}

TEST_F(FileLogger, LowThresholdsPrintTheSourcePosition)
{
    CFileLogger logger;
    ASSERT_EQ(logger.Open(m_log, 1, 5, true, 2), 0);
    logger.SetSource("XLogin.cpp", 42, "loginByChirrupCredential");
    logger.Debug("account %s, %d domains", "139", 3);
    EXPECT_TRUE(std::regex_match(
        ReadBack(m_log),
        std::regex(R"(\S+ \S+ \[DEBUG\] loginByChirrupCredential XLogin\.cpp:42 account 139, 3 domains\r\n)")))
        << ReadBack(m_log);
}

TEST_F(FileLogger, AnErrorRaisesTheUploadFlagEvenWhenNothingIsWritten)
{
    for (const int threshold : {6, -1}) {
        CFileLogger logger;
        ASSERT_EQ(logger.Open(m_log, threshold, 5, true, 2), 0);
        logger.Error("Init UICallProxy failed!");
        // file_size throws for a missing file, so this also shows that Open created it.
        EXPECT_EQ(std::filesystem::file_size(m_log), 0u) << threshold;
    }
    EXPECT_EQ(UploadFlag(), "1");

    // Fresh hives, because the flag raised in the loop would otherwise satisfy the last check.
    SetHives("hives2");
    CFileLogger closed;
    EXPECT_EQ(closed.Open(m_dir.File("missing/MOSSEL.log"), 2, 5, true, 2), -1);
    closed.Error("written nowhere");
    EXPECT_EQ(UploadFlag(), "1") << "the flag does not depend on the file";
}

TEST_F(FileLogger, AtTheSizeLimitTheOlderFileIsReplaced)
{
    testsupport::WriteFile(m_log + ".1", "an older rotation");
    CFileLogger logger;
    ASSERT_EQ(logger.Open(m_log, 2, 5, true, 2), 0);
    // 80 × 65536 is exactly 5 × 1024 × 1024; 79 lines with their short prefixes stay below it.
    const std::string line(64 * 1024, 'x');
    int lines = 0;
    // Lines of 64 KB: the 80th reaches 5 MB and rotates, leaving an empty MOSSEL.log.
    do {
        logger.Info("%s", line.c_str());
        ++lines;
        // Ends the loop if rotation never empties the file.
        ASSERT_LT(lines, 100);
    } while (std::filesystem::file_size(m_log) > 0);
    EXPECT_EQ(lines, 80);
    EXPECT_GE(std::filesystem::file_size(m_log + ".1"), 5u << 20) << "the full log became MOSSEL.log.1";
    EXPECT_EQ(ReadBack(m_log + ".1").find("an older rotation"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_log + ".2"));
    logger.Info("after");
    EXPECT_NE(ReadBack(m_log).find("[INFO] after\r\n"), std::string::npos);
}

} // namespace
