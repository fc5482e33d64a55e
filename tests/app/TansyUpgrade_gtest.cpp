// The upgrade decision with a fake upgrader and the work folder's files written by the test: which box
// shows (the prompt of an optional upgrade or the notice of a forced one), whether the upgrader starts,
// what "Update.ini" and "DowldStat.ini" hold afterwards and what IsUpgrade answers; and the login's
// new-version notice, which shares the decision but never ends the program.
#include "Public/inc/Untils/IniFile.h"
#include "skin/DlgMessageBoxCal.h"
#include "support/FakeUpgrader.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"

#include "app/GlobalConst.h"
#include "app/Tansy.h"
#include "app/Upgrader.h"

#include "platform/core/Folders.h"

#include <QAbstractButton>
#include <QDialog>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

using apptest::ModalAnswer;
using apptest::OpenTestSkin;
using apptest::QtApp;

namespace {

// MD5 of "abc", as Md5CalFile writes it.
constexpr char kPackageMd5[] = "900150983CD24FB0D6963F7D28E17F72";
constexpr char kOffered[] = "9.0.0.1";

std::string WorkDir()
{
    const std::string ini = MsgBoxCal::UpdateIniPath();
    return ini.substr(0, ini.rfind('/'));
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// "-" when the file does not hold the key.
std::string IniValue(const std::string& file, const char* section, const char* key)
{
    CIniFile ini;
    if (!ini.SetFileName(plat::Folders::Join(WorkDir(), file)))
        return "-";
    const std::string value = ini.GetString(section, key);
    return value.empty() ? "-" : value;
}

// The work folder as the upgrader leaves it after a check that found kOffered: "versioninfo.xml" and,
// unless missing, the downloaded package (its digest matching the recorded one when verified).
void PrepareWorkFolder(bool verified, const char* tips, const char* recorded)
{
    std::filesystem::remove_all(WorkDir());
    std::filesystem::create_directories(WorkDir());
    WriteText(plat::Folders::Join(WorkDir(), "versioninfo.xml"),
              std::string("<versioninfo><version>") + kOffered +
                  "</version><url>https://dl.example.invalid/client/setup.exe</url><size>3</size><md5>" +
                  kPackageMd5 + "</md5><result>0</result><ClientVersion>1</ClientVersion></versioninfo>");
    WriteText(plat::Folders::Join(WorkDir(), "setup_TEMP.exe"), verified ? "abc" : "abd");
    if (recorded) {
        CIniFile update;
        update.SetFileName(MsgBoxCal::UpdateIniPath());
        update.WriteString(VERSION, UPDATE_VERSION, recorded);
        update.WriteString(VERSION, UPDATE_VERSION_TIPS, tips);
    }
}

class UpgradeDecision : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        ASSERT_TRUE(OpenTestSkin());
        theApp.SetUpgrader(&m_upgrader);
        g_bHasNewVersion = false;
        g_bUpgradePromptShown = false;
    }
    void TearDown() override
    {
        theApp.SetUpgrader(nullptr);
        FreeSkin();
        theApp.m_pDUIRes = nullptr;
    }

    apptest::FakeUpgrader m_upgrader;
};

} // namespace

TEST_F(UpgradeDecision, AnswersOfTheCheckDecideBoxStartAndResult)
{
    const struct
    {
        const char* name;
        int answer;
        bool verified;
        const char* tips;               // UPDATE_VERSION_TIPS recorded before
        const char* recorded;           // UPDATE_VERSION recorded before (null: no Update.ini)
        bool shownBefore;               // the prompt was shown earlier in this process
        bool running;                   // the upgrader runs already
        const char* click;              // the button pressed when a box shows
        std::optional<const char*> box; // the box's OK label; nullopt: no box
        bool started;
        bool result;
        const char* force; // STR_DOWN_COMPLETE_FORCE afterwards
    } cases[] = {
        {"optional, verified, upgrade", UPGRADE_OPTIONAL, true, "0", nullptr, false, false, "OKBtn", "升级",
         true, false, "0"},
        {"optional, verified, cancel", UPGRADE_OPTIONAL, true, "0", nullptr, false, false, "CancelBtn",
         "升级", false, false, "0"},
        {"optional, do not remind of this version", UPGRADE_OPTIONAL, true, "1", kOffered, false, false,
         "OKBtn", std::nullopt, false, false, "0"},
        {"optional, a newer version clears do-not-remind", UPGRADE_OPTIONAL, true, "1", "9.0.0.0", false,
         false, "OKBtn", "升级", true, false, "0"},
        {"optional, prompt shown before", UPGRADE_OPTIONAL, true, "0", nullptr, true, false, "OKBtn",
         std::nullopt, false, false, "0"},
        {"optional, package not verified", UPGRADE_OPTIONAL, false, "0", nullptr, false, false, "OKBtn",
         std::nullopt, true, false, "0"},
        {"optional, not verified, upgrader runs", UPGRADE_OPTIONAL, false, "0", nullptr, false, true, "OKBtn",
         std::nullopt, false, false, "0"},
        {"forced, prompt shown before", UPGRADE_FORCED, true, "1", kOffered, true, false, "OKBtn", "确定",
         true, true, "1"},
        {"forced, upgrader runs", UPGRADE_FORCED, false, "0", nullptr, false, true, "OKBtn", "确定", false,
         true, "1"},
        {"none", UPGRADE_NONE, true, "0", nullptr, false, false, "OKBtn", std::nullopt, false, false, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrepareWorkFolder(c.verified, c.tips, c.recorded);
        g_bHasNewVersion = false;
        g_bUpgradePromptShown = c.shownBefore;
        m_upgrader = apptest::FakeUpgrader();
        m_upgrader.answer = c.answer;
        m_upgrader.running = c.running;

        QString label;
        bool result = false;
        {
            ModalAnswer answer(
                c.click, [&](QDialog& box) { label = box.findChild<QAbstractButton*>("OKBtn")->text(); });
            result = theApp.IsUpgrade();
            EXPECT_EQ(answer.Answered(), c.box.has_value());
        }
        if (c.box) {
            EXPECT_EQ(label, QString::fromUtf8(*c.box));
        }
        EXPECT_EQ(m_upgrader.checks, 1);
        EXPECT_EQ(m_upgrader.starts, c.started ? 1 : 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(g_bHasNewVersion.load(), c.answer == UPGRADE_OPTIONAL);
        EXPECT_EQ(IniValue("DowldStat.ini", "DOWNCOMPLETE", "STR_DOWN_COMPLETE_FORCE"), c.force);
        // Whatever the answer, the offered version is recorded.
        EXPECT_EQ(IniValue("Update.ini", VERSION, UPDATE_VERSION), kOffered);
    }
}

TEST_F(UpgradeDecision, ThePromptShowsOncePerProcess)
{
    PrepareWorkFolder(true, "0", nullptr);
    m_upgrader.answer = UPGRADE_OPTIONAL;
    {
        ModalAnswer answer("CancelBtn");
        EXPECT_FALSE(theApp.IsUpgrade());
        EXPECT_TRUE(answer.Answered());
    }
    // The same version found again, by the check and by the login's notice: no second prompt.
    ModalAnswer never("OKBtn");
    EXPECT_FALSE(theApp.IsUpgrade());
    EXPECT_FALSE(theApp.OnNewVersionNotice(L"9.0.0.1")) << "suppressed: the tray skips its own steps";
    EXPECT_FALSE(never.Answered());
    EXPECT_EQ(m_upgrader.starts, 0);
}

TEST_F(UpgradeDecision, NewVersionNoticeRecordsTheVersionAndNeverMarksOrForces)
{
    // The notice names a version the check has not recorded: do-not-remind is cleared, and an unverified
    // package makes the upgrader start without a prompt.
    PrepareWorkFolder(false, "1", "9.0.0.0");
    ModalAnswer never("OKBtn");
    EXPECT_TRUE(theApp.OnNewVersionNotice(L"9.0.0.2"));
    EXPECT_FALSE(never.Answered());
    EXPECT_EQ(m_upgrader.checks, 0);
    EXPECT_EQ(m_upgrader.starts, 1);
    EXPECT_EQ(IniValue("Update.ini", VERSION, UPDATE_VERSION), "9.0.0.2");
    EXPECT_EQ(IniValue("Update.ini", VERSION, UPDATE_VERSION_TIPS), "0");
    EXPECT_EQ(IniValue("DowldStat.ini", "DOWNCOMPLETE", "STR_DOWN_COMPLETE_FORCE"), "-");
    EXPECT_FALSE(g_bHasNewVersion.load());
}

TEST_F(UpgradeDecision, MissingFilesLeaveTheTextsEmptyAndTheCheckStillRuns)
{
    std::filesystem::remove_all(WorkDir());
    m_upgrader.answer = UPGRADE_OPTIONAL;
    // No "versioninfo.xml" and no package: two empty digests prove nothing, so nothing counts as
    // verified, no prompt shows and the upgrader starts to fetch the package.
    EXPECT_FALSE(theApp.IsUpgrade());
    EXPECT_EQ(m_upgrader.starts, 1);
    EXPECT_EQ(IniValue("Update.ini", VERSION, UPDATE_VERSION), "-");
}
