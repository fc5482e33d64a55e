// The proxy dialog as the user meets it: the boxes set from the environment's proxy, confirmed with the
// pointer on OK or with Enter, cancelled with the pointer. Two view endpoints of the virtual drive
// record what reaches them, the application's behaviour observer records operation-log entries, and
// ProxySetInfo is read back from the registry store. The proxy variables of the test's environment are
// set per case and put back afterwards. With TANSY_SCREENSHOT set (app_proxyset_screenshot under Xvfb)
// the dialog is kept as the display shows it.
#include "support/Recorders.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "app/ProxySetDlg.h"
#include "app/Tansy.h"
#include "platform/registry/RegKey.h"
#include "skin/GuiCalls.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kProxyVariables[] = {"https_proxy", "http_proxy", "all_proxy",
                                       "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY"};

class ProxySetDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
        for (const char* name : kProxyVariables) {
            if (const char* value = std::getenv(name))
                m_saved[name] = value;
            ::unsetenv(name);
        }
        CTansyApp::SetBehaviorObserver([this](const std::string& key) { m_records.push_back(key); });
        WriteProxySetInfo("unset");
    }
    void TearDown() override
    {
        CTansyApp::SetBehaviorObserver({});
        for (const char* name : kProxyVariables)
            ::unsetenv(name);
        for (const auto& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    static void WriteProxySetInfo(const std::string& value)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY), plat::kErrorSuccess);
        key.SetString("ProxySetInfo", value);
    }
    static std::string ProxySetInfo()
    {
        plat::RegKey key;
        std::string value;
        if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) == plat::kErrorSuccess)
            key.QueryString("ProxySetInfo", value);
        return value;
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
    // Shows the dialog as the application does: the boxes read again, then shown.
    static void Open(CProxySetDlg& dlg)
    {
        dlg.InitSetting();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    std::map<std::string, std::string> m_saved;
    std::vector<std::string> m_records;
};

TEST_F(ProxySetDlgTest, WithoutAProxyOkWritesNoProxyAndTellsEveryView)
{
    apptest::RecordingEndpoint first(VD_VIEW_CLASS);
    apptest::RecordingEndpoint second(VD_VIEW_CLASS);
    ASSERT_EQ(first.OpenResult(), 0);
    ASSERT_EQ(second.OpenResult(), 0);
    CProxySetDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Open(dlg);
    EXPECT_EQ(dlg.windowTitle(), "代理设置");
    EXPECT_TRUE(Checked(dlg, "NoProxyRadioBox"));
    EXPECT_FALSE(Checked(dlg, "IEproxyRadioBox"));
    if (std::getenv("TANSY_SCREENSHOT")) {
        ASSERT_TRUE(apptest::WaitShown(dlg));
        EXPECT_GT(apptest::Colours(apptest::ShotOf(dlg)), 8u);
    }

    Click(dlg, "OkBtn");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(ProxySetInfo(), "1;;;;");
    EXPECT_TRUE(m_records.empty()) << "no operation-log entry without a proxy";
    for (const auto* view : {&first, &second}) {
        const auto received = view->ReceivedWith(kShellProxyChange);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_TRUE(received[0].bytes.empty());
    }
}

TEST_F(ProxySetDlgTest, EnterAppliesAsOkDoesWhicheverControlHasTheFocus)
{
    apptest::RecordingEndpoint view(VD_VIEW_CLASS);
    ASSERT_EQ(view.OpenResult(), 0);
    ::setenv("https_proxy", "http://user:secret@proxy.example:3128/", 1);
    CProxySetDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Open(dlg);
    EXPECT_TRUE(Checked(dlg, "IEproxyRadioBox"));
    dlg.findChild<QAbstractButton*>("CancelBtn")->setFocus();
    ASSERT_NE(dlg.focusWidget(), nullptr);
    QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(apptest::WaitUntil([&] {
        QApplication::processEvents();
        return !dlg.isVisible();
    }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << "Enter on the focused Cancel still applies";
    EXPECT_EQ(ProxySetInfo(), "2;proxy.example;3128;;") << "the proxy without its user and password";
    EXPECT_EQ(m_records, std::vector<std::string>{"30300309"});
    EXPECT_EQ(view.ReceivedWith(kShellProxyChange).size(), 1u);
}

TEST_F(ProxySetDlgTest, TheChosenWayIsAppliedAndCancelPutsTheBoxesBack)
{
    ::setenv("http_proxy", "proxy.example:8080", 1);
    CProxySetDlg dlg;
    ASSERT_TRUE(dlg.Create());
    Open(dlg);
    ASSERT_TRUE(Checked(dlg, "IEproxyRadioBox"));
    Click(dlg, "NoProxyRadioBox");
    Click(dlg, "CancelBtn");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(Checked(dlg, "IEproxyRadioBox")) << "Cancel restores the boxes";
    EXPECT_FALSE(Checked(dlg, "NoProxyRadioBox"));
    EXPECT_EQ(ProxySetInfo(), "unset") << "Cancel writes nothing";

    // Confirmed, the user's choice counts, not the environment's.
    Open(dlg);
    Click(dlg, "NoProxyRadioBox");
    ASSERT_TRUE(Checked(dlg, "NoProxyRadioBox"));
    Click(dlg, "OkBtn");
    EXPECT_EQ(ProxySetInfo(), "1;;;;");
    EXPECT_TRUE(m_records.empty());
}

TEST_F(ProxySetDlgTest, TheApplicationMakesTheDialogOnceAndShowsItAgain)
{
    theApp.ShowSetProxyWnd(nullptr);
    CProxySetDlg* first = theApp.m_pProxySetDlg;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(apptest::WaitShown(*first));
    Click(*first, "CancelBtn");
    EXPECT_FALSE(first->isVisible());
    theApp.ShowSetProxyWnd(nullptr);
    EXPECT_EQ(theApp.m_pProxySetDlg, first);
    EXPECT_TRUE(apptest::WaitShown(*first));
    delete theApp.m_pProxySetDlg;
    theApp.m_pProxySetDlg = nullptr;
}

} // namespace
