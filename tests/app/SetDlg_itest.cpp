// The settings window against a local cloud, as the user meets it: shown as the tray shows it
// (WM_UPDATE_SET_WND), its boxes clicked with the pointer, OK and Cancel clicked, boxes answered by
// ModalAnswer. The engine holds the account's databases (TIPS_END, the calendar choice); the sign-in
// SMS setting is the local cloud's; the autostart entry lands in the test's private XDG folder. The
// calendar task is a stand-in that only counts its starts (the driver has tests of its own).
#include "support/DialogCloud.h"
#include "support/WindowShot.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "app/AutoStart.h"
#include "app/SetDlg.h"
#include "sdk/KestrelSdk.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Checks the settings dialog by what it leaves behind: a test seeds the stored values, opens the
// window, clicks boxes and then OK, Cancel or the close button, and reads the user config, the
// autostart entry or the cloud back directly. The SMS setting reaches the window some time after
// it is shown, so tests about it wait in LoginNotifyRead before they click. A message box holds up
// the click that opened it, so its answer is always arranged before that click. The texts of boxes
// answered through AnswerNextBox are compared in m_boxTexts.
class CountingTask : public ICalSyncTask
{
public:
    void SetAccount(const std::string&) override {}
    int Init(INotifyTarget*) override { return 0; }
    // Counts before comparing, so the very first call gives 1 > 0 and reports success.
    bool StartTask(int) override { return ++m_starts > 0; }
    int m_starts = 0;
};

class SettingsCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion only leaves the function it is in; the wrapper makes a failure in the
        // base SetUp end this one too, before the engine is started.
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartEngine());
        // Widens char by char, which is right only while the account is plain ASCII.
        theApp.m_strLoginAccount = std::wstring(Account().begin(), Account().end());
        // An entry left from an earlier run would show AutoRunCheckBox checked, and the first
        // click would then turn it off.
        autostart::Disable();
    }
    void TearDown() override
    {
        autostart::Disable();
        DialogCloudTest::TearDown();
    }

    static void Show(CSetDlg& dlg)
    {
        PostUIMsg(&dlg, WM_UPDATE_SET_WND, 0, 0);
        ASSERT_TRUE(apptest::WaitShown(dlg));
    }
    static bool Checked(QWidget& dlg, const char* name)
    {
        const auto* box = dlg.findChild<QAbstractButton*>(name);
        return box && box->isChecked();
    }
    static void Click(QWidget& dlg, const char* name)
    {
        auto* button = dlg.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Reads the stored value, not the check box, so a test sees what OK or Cancel really wrote.
    static std::string TipsEnd()
    {
        std::string value;
        theApp.GetUserConfig(TIPS_END, value);
        return value;
    }
    std::string CloudLoginNotify()
    {
        tagGetSvcSettingReq req;
        req.account = Account();
        tagGetSvcSettingRes res;
        // EXPECT, because ASSERT macros need a void function; after a failure the caller still
        // compares whatever res holds.
        EXPECT_EQ(::GetSvcSetting(req, res, nullptr, nullptr), 0);
        return res.loginNotify;
    }
    void SetCloudLoginNotify(const char* value)
    {
        tagSetSvcSettingReq req;
        req.account = Account();
        req.loginNotify = value;
        tagSetSvcSettingRes res;
        ASSERT_EQ(::SetSvcSetting(req, res, nullptr, nullptr), 0);
    }
    // Waits for the window to have read the cloud's setting.
    static bool LoginNotifyRead(CSetDlg& dlg)
    {
        // -1 stands for "not read yet". The reply is handled on this thread, so the condition has
        // to process events itself.
        return apptest::WaitUntil([&] {
            QApplication::processEvents();
            return dlg.LoginNotify() != -1;
        });
    }
};

TEST_F(SettingsCloud, OkStoresTipsAndStartAtLogInAndUncheckingRemovesTheEntry)
{
    ASSERT_TRUE(theApp.UIDatabase()->SetConfigValue(TIPS_END, "0"));
    CSetDlg dlg(std::make_unique<CountingTask>());
    ASSERT_TRUE(dlg.Create());
    Show(dlg);
    EXPECT_EQ(dlg.windowTitle(), "设置");
    EXPECT_FALSE(Checked(dlg, "BubbleCheckBox"));
    EXPECT_FALSE(Checked(dlg, "AutoRunCheckBox"));

    Click(dlg, "BubbleCheckBox");
    Click(dlg, "AutoRunCheckBox");
    Click(dlg, "OKBtn");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(TipsEnd(), "1");
    EXPECT_TRUE(autostart::StartsProgram(theApp.GetAppName())) << autostart::EntryProgram();
    std::ifstream entry(autostart::EntryPath());
    std::stringstream text;
    text << entry.rdbuf();
    // Matches the quote that closes the program's path, then the argument, then the line's end:
    // the path must be quoted and /AUTORUN must come last.
    EXPECT_NE(text.str().find("\" /AUTORUN\n"), std::string::npos) << text.str();

    Show(dlg);
    EXPECT_TRUE(Checked(dlg, "BubbleCheckBox"));
    EXPECT_TRUE(Checked(dlg, "AutoRunCheckBox"));
    Click(dlg, "AutoRunCheckBox");
    Click(dlg, "OKBtn");
    // Only the autostart box was clicked this time, so the tips value must survive the second OK.
    EXPECT_EQ(autostart::EntryProgram(), "");
    EXPECT_EQ(TipsEnd(), "1");
}

TEST_F(SettingsCloud, CancelAfterAChangeAsksAndKeepsNothingUnlessTheAnswerIsOk)
{
    ASSERT_TRUE(theApp.UIDatabase()->SetConfigValue(TIPS_END, "0"));
    CSetDlg dlg(std::make_unique<CountingTask>());
    ASSERT_TRUE(dlg.Create());
    Show(dlg);
    Click(dlg, "BubbleCheckBox");
    std::string asked;
    {
        // The text is copied out while the box is still open; the box may be gone once the click
        // returns.
        apptest::ModalAnswer cancel("CancelBtn", [&](QDialog& box) {
            const auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn");
            asked = content ? content->text().toStdString() : "";
        });
        Click(dlg, "CancelBtn");
        EXPECT_TRUE(cancel.Answered());
    }
    EXPECT_EQ(asked, "是否要保存设置？");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(TipsEnd(), "0");

    Show(dlg);
    // Works only if the dropped change did not stick: from the stored "0" the click checks the
    // box. Had it stayed checked, the click would uncheck it and "1" could not be the result.
    Click(dlg, "BubbleCheckBox");
    AnswerNextBox();
    Click(dlg, "CloseBtn");
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{"是否要保存设置？"});
    EXPECT_EQ(TipsEnd(), "1") << "OK in the box saves";
}

TEST_F(SettingsCloud, TheSignInSmsSettingIsSentOnlyWhenTheUserChangedIt)
{
    SetCloudLoginNotify("1");
    CSetDlg dlg(std::make_unique<CountingTask>());
    ASSERT_TRUE(dlg.Create());
    Show(dlg);
    ASSERT_TRUE(LoginNotifyRead(dlg));
    EXPECT_EQ(dlg.LoginNotify(), 1);
    // The values run opposite to what one may expect: "1" checks NoMsgTipsRadioBox and "0" checks
    // MsgTipsRadioBox, which is why clicking the latter at the end stores "0".
    EXPECT_TRUE(Checked(dlg, "NoMsgTipsRadioBox"));
    EXPECT_FALSE(Checked(dlg, "MsgTipsRadioBox"));

    // Any write would now fail and say so in a box: none may show.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/brume_user.IUser", .root = "setSvcSetting", .action = "result",
                               .resultCode = 9999, .count = 0}));
    // No box is expected, yet an answer is set up so that an unwanted one is closed and shows in
    // m_boxTexts instead of blocking the test.
    AnswerNextBox();
    Click(dlg, "OKBtn");
    EXPECT_TRUE(m_boxTexts.empty()) << "the choice did not change";

    // A value that is neither 0 nor 1 selects no box, and OK then sends nothing.
    Show(dlg);
    // The cloud's value must be in first; a reply handled after the posted 7 would select a box
    // again.
    ASSERT_TRUE(LoginNotifyRead(dlg));
    PostUIMsg(&dlg, WM_UPDATE_SET_WND, 7, 1);
    QApplication::processEvents();
    EXPECT_FALSE(Checked(dlg, "NoMsgTipsRadioBox"));
    EXPECT_FALSE(Checked(dlg, "MsgTipsRadioBox"));
    EXPECT_EQ(dlg.NeedMsgTips(), -1);
    Click(dlg, "OKBtn");
    EXPECT_TRUE(m_boxTexts.empty());
    // Drops the answer that no box used, so the success box below meets only its own.
    m_answers.clear();

    // The last part makes a real write, which the fault set above would turn into a failure.
    ASSERT_TRUE(m_cloud.ClearFaults());
    Show(dlg);
    ASSERT_TRUE(LoginNotifyRead(dlg));
    Click(dlg, "MsgTipsRadioBox");
    AnswerNextBox();
    Click(dlg, "OKBtn");
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{"设置成功！"});
    EXPECT_EQ(CloudLoginNotify(), "0");
}

TEST_F(SettingsCloud, AFailedWriteOfTheSmsSettingSaysSo)
{
    SetCloudLoginNotify("0");
    CSetDlg dlg(std::make_unique<CountingTask>());
    ASSERT_TRUE(dlg.Create());
    Show(dlg);
    ASSERT_TRUE(LoginNotifyRead(dlg));
    EXPECT_TRUE(Checked(dlg, "MsgTipsRadioBox"));
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/brume_user.IUser", .root = "setSvcSetting", .action = "status",
                               .status = 503}));
    // The cloud holds "0", so this choice is a change and OK has to send it.
    Click(dlg, "NoMsgTipsRadioBox");
    AnswerNextBox();
    Click(dlg, "OKBtn");
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{"短信提醒设置失败，请稍后再试!"});
    // The fault matches setSvcSetting alone, so this read still gets through and shows the old
    // value kept.
    EXPECT_EQ(CloudLoginNotify(), "0");
}

} // namespace
