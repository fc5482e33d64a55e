// CIniFile on the upgrader's "Update.ini": a folder or a missing file is no INI file, values written
// before the file exists create it, section names compare ignoring case, and values are cut at 255 bytes.
#include "Public/inc/Untils/IniFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

TEST(CIniFile, ReadsAndWritesValuesOfAnUpgradeFile)
{
    TempDir tmp;
    CIniFile ini;
    EXPECT_FALSE(ini.SetFileName(tmp.Path())) << "a folder is no file";
    EXPECT_FALSE(ini.SetFileName(tmp.File("Update.ini")));
    EXPECT_FALSE(ini.SectionExists("VERSION"));
    EXPECT_EQ(ini.GetString("VERSION", "UPDATE_VERSION"), "");

    ini.WriteString("VERSION", "UPDATE_VERSION", "2.6.0.23");
    ini.WriteString("VERSION", "UPDATE_VERSION_TIPS", "0");
    EXPECT_TRUE(ini.SetFileName(tmp.File("Update.ini")));
    EXPECT_TRUE(ini.SectionExists("version"));
    EXPECT_FALSE(ini.SectionExists("DOWNCOMPLETE"));
    EXPECT_EQ(ini.GetString("VERSION", "UPDATE_VERSION"), "2.6.0.23");

    ini.WriteString("VERSION", "UPDATE_VERSION", std::string(300, 'v'));
    EXPECT_EQ(ini.GetString("VERSION", "UPDATE_VERSION"), std::string(255, 'v')) << "at most 255 bytes";
}
