// The login window from its skin form: the layouts put the boxes, button and links where they belong
// and switching the login type changes hints, links and boxes; the remembered accounts fill the boxes
// (the password only when remembered) and nothing stored holds the password in the clear; the filtered
// list; Enter; a bring-forward request from another process.
//
// With TANSY_SCREENSHOT set to a file, the first test also takes the screen as the display server shows
// it, checks the window is not blank there and saves it for a person to look at: the test
// app_login_screenshot runs it so under Xvfb.
#include "Public/inc/Untils/StringConvert.h"
#include "support/LoginWindow.h"

#include "app/RememberedPassword.h"

#include "platform/core/Folders.h"
#include "platform/endpoint/EndpointClient.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

#include <filesystem>
#include <future>
#include <set>

using apptest::LoginWindowTest;
using apptest::Pump;
using apptest::PumpUntil;

namespace {

// How many colours a picture shows (every other pixel): a blank one shows one or two.
size_t Colours(const QImage& image)
{
    // The set drops repeats, so its size is the number of distinct pixel values. Stepping by two
    // in both directions reads about a quarter of the pixels, and a null image has no rows and
    // gives 0.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Builds one entry of the remembered list as the dialog is handed it: the account in both name
// fields, the password already encrypted. A failed encryption marks the test as failed but still
// returns the entry.
LoginUserInfo Remembered(const std::string& account, const std::string& password, int remember)
{
    // EncryptPassword rewrites its argument in place, so it gets a copy.
    std::string stored = password;
    EXPECT_EQ(EncryptPassword(stored), 0);
    LoginUserInfo info;
    info.strMobileNum = Utf8ToWide(account);
    info.strLoginName = info.strMobileNum;
    info.strPassword = Utf8ToWide(stored);
    info.nRemember = remember;
    return info;
}

// Every file below the folder whose bytes hold the text.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> found;
    // The error_code forms keep the walk from throwing: a folder that can't be opened gives an
    // empty result, and a failed step ends the loop.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && testsupport::ReadFile(it->path().string()).find(text) != std::string::npos)
            found.push_back(it->path().string());
    return found;
}

} // namespace

TEST_F(LoginWindowTest, ShowsItsNamedControlsWhereTheFormPutsThem)
{
    CLoginDlg& dlg = Open({Remembered("13800138000", "pw-1", 1)});
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("登录"));
    EXPECT_EQ(dlg.size(), QSize(CLoginDlg::kWidth, CLoginDlg::kHeight));

    // grab() renders the widget into a pixmap by itself, so this check needs nothing from the
    // display; the screen is read only in the optional part at the end.
    const QImage shot = dlg.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(Colours(shot), 4u) << "the rendered window is blank";

    // Each rectangle is x, y, width, height from the window's top left corner. The columns share a
    // right edge: 209 + 286 = 495 for the boxes, and 409 + 86 = 495 for the right-hand link.
    struct
    {
        const char* name;
        QRect at;
    } const controls[] = {
        {"TextWarningStatic", {209, 61, 286, 16}}, {"AccountEdit", {209, 86, 286, 31}},
        {"PassWordEdit", {209, 133, 286, 31}},    {"LoginBtn", {209, 227, 286, 31}},
        {"OtherLoginBtn", {209, 273, 99, 26}},    {"RegAcountBtn", {409, 273, 86, 26}},
    };
    const QRect window(QPoint(0, 0), dlg.size());
    for (const auto& control : controls) {
        EXPECT_EQ(At(control.name), control.at) << control.name;
        EXPECT_TRUE(window.contains(At(control.name))) << control.name;
    }
    // These belong to the fixed password login without a verify code; the next group must be
    // hidden in that state, because the verify row, the SMS button and both lists appear only on
    // demand.
    for (const char* name : {"AccountEdit", "PassWordEdit", "PswCheck", "NoPswBtn", "LoginBtn", "OtherLoginBtn",
                             "RegAcountBtn", "CloseBtn", "MinBtn", "SetBtn"})
        EXPECT_TRUE(Shown(name)) << name;
    for (const char* name : {"VerifyEdit", "VerifyLogo", "VerifyBtn", "GetSmsPwBtn", "ListAll", "listFilter",
                             "UserListHideBtn"})
        EXPECT_FALSE(Shown(name)) << name;
    EXPECT_EQ(Control<QLineEdit>("PassWordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Text("AccountEdit"), QStringLiteral("13800138000"));
    EXPECT_EQ(Text("PassWordEdit"), QStringLiteral("pw-1"));

    if (const char* file = std::getenv("TANSY_SCREENSHOT")) {
        // Pending show and paint events have to run first, or the screen could be read before the
        // window is drawn on it.
        Pump();
        const QImage screen = dlg.screen()->grabWindow(0).toImage();
        // The grab covers the whole screen, so the window's part is cut out at its global position
        // before its colours are counted; the picture saved is the full screen.
        const QRect onScreen(dlg.mapToGlobal(QPoint(0, 0)), dlg.size());
        EXPECT_GT(Colours(screen.copy(onScreen)), 4u) << "the window is blank on the screen";
        // QImage::save does not create missing folders.
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(file)).absolutePath());
        EXPECT_TRUE(screen.save(QString::fromLocal8Bit(file)));
    }
}

TEST_F(LoginWindowTest, LayoutsPlaceTheBoxesButtonAndLinks)
{
    CLoginDlg& dlg = Open();
    // In every row the links sit 46 below the login button's top (273 - 227, 307 - 261, 281 - 235)
    // and the warning 25 above the account box (86 - 61, 113 - 88). Layout 1 moves only the button
    // and links, by 34; layout 2 moves everything and narrows the password box to 155.
    struct
    {
        int layout;
        int accountTop, passwordWidth, loginTop, linksTop, warningTop;
    } const cases[] = {{0, 86, 286, 227, 273, 61}, {1, 86, 286, 261, 307, 61}, {2, 113, 155, 235, 281, 88}};
    for (const auto& c : cases) {
        dlg.ChangeCtrlPos(c.layout);
        EXPECT_EQ(At("AccountEdit"), QRect(209, c.accountTop, 286, 31)) << c.layout;
        // The password box starts 47 below the account box: 86 + 47 = 133, or 113 + 47 = 160 in
        // layout 2.
        EXPECT_EQ(At("PassWordEdit"), QRect(209, c.accountTop + 47, c.passwordWidth, 31)) << c.layout;
        EXPECT_EQ(At("LoginBtn"), QRect(209, c.loginTop, 286, 31)) << c.layout;
        EXPECT_EQ(At("OtherLoginBtn").top(), c.linksTop) << c.layout;
        EXPECT_EQ(At("RegAcountBtn").top(), c.linksTop) << c.layout;
        EXPECT_EQ(At("TextWarningStatic").top(), c.warningTop) << c.layout;
    }
    // Anything else changes nothing.
    dlg.ChangeCtrlPos(7);
    // 235 is the login button's top in layout 2, the last one the loop applied.
    EXPECT_EQ(At("LoginBtn").top(), 235);
}

TEST_F(LoginWindowTest, SwitchingTheLoginTypeChangesHintsLinksAndBoxes)
{
    Open({Remembered("13800138000", "pw-1", 1)});
    Click("OtherLoginBtn");
    // The login type is held in a global, so the link's effect can be read without asking the
    // dialog.
    EXPECT_EQ(g_nLoginType, 1);
    EXPECT_EQ(Control<QAbstractButton>("OtherLoginBtn")->text(), QStringLiteral("固定密码登录"));
    EXPECT_EQ(Hint("AccountEdit"), QStringLiteral("请输入手机号码"));
    EXPECT_EQ(Hint("PassWordEdit"), QStringLiteral("短信密码"));
    // 113 here and 235 for the login button are layout 2's positions, so the switch also went
    // through the layout change.
    EXPECT_EQ(At("AccountEdit").top(), 113);
    EXPECT_EQ(At("LoginBtn").top(), 235);
    EXPECT_EQ(Text("PassWordEdit"), QString()) << "the SMS box starts empty";
    EXPECT_EQ(Control<QLineEdit>("PassWordEdit")->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(Shown("PswCheck"));
    EXPECT_FALSE(Shown("NoPswBtn"));
    EXPECT_TRUE(Shown("GetSmsPwBtn"));
    EXPECT_EQ(Control<QAbstractButton>("GetSmsPwBtn")->text(), QStringLiteral("免费短信密码"));

    // The same link toggles back, and its text names the type it would switch to, not the current
    // one.
    Click("OtherLoginBtn");
    EXPECT_EQ(g_nLoginType, 0);
    EXPECT_EQ(Control<QAbstractButton>("OtherLoginBtn")->text(), QStringLiteral("短信登录"));
    EXPECT_EQ(Hint("AccountEdit"), QStringLiteral("通行证/手机号/邮箱"));
    EXPECT_EQ(Hint("PassWordEdit"), QStringLiteral("密码"));
    EXPECT_EQ(At("AccountEdit").top(), 86);
    EXPECT_EQ(Control<QLineEdit>("PassWordEdit")->echoMode(), QLineEdit::Password);
    // The account box still holds the remembered account, so its password can be found again after
    // the SMS type emptied the box.
    EXPECT_EQ(Text("PassWordEdit"), QStringLiteral("pw-1")) << "the remembered password comes back";
    EXPECT_TRUE(Shown("PswCheck"));
    EXPECT_TRUE(Shown("NoPswBtn"));
    EXPECT_FALSE(Shown("GetSmsPwBtn"));
}

TEST_F(LoginWindowTest, AnAccountTypedByHandGetsNoRememberedPassword)
{
    Open({Remembered("13800138000", "pw-1", 1)});
    Type("AccountEdit", QStringLiteral("someone@else.org"));
    EXPECT_EQ(Text("PassWordEdit"), QString()) << "typing clears the password";
    // Two clicks return to the fixed password type, the path that restores a remembered password.
    // This account has no entry in the list, so the box must stay empty and the check box
    // unticked.
    Click("OtherLoginBtn");
    Click("OtherLoginBtn");
    EXPECT_EQ(Text("PassWordEdit"), QString());
    EXPECT_FALSE(Control<QCheckBox>("PswCheck")->isChecked());
}

TEST_F(LoginWindowTest, AnEmptyListLeavesTheBoxesEmptyAndRemembersByDefault)
{
    Open();
    EXPECT_EQ(Text("AccountEdit"), QString());
    EXPECT_EQ(Text("PassWordEdit"), QString());
    // With no accounts to pick from, the button that opens the list is hidden.
    EXPECT_FALSE(Shown("UserListBtn"));
    EXPECT_TRUE(Control<QCheckBox>("PswCheck")->isChecked());
}

TEST_F(LoginWindowTest, PickingARememberedAccountShowsItsPasswordOnlyWhenRemembered)
{
    // Saved the way a sign-in saves them: the second one without its password remembered.
    ASSERT_TRUE(SaveRememberedLogin(m_db, "13800000001", "first-pw", true));
    ASSERT_TRUE(SaveRememberedLogin(m_db, "13800000002", "second-pw", false));
    ASSERT_TRUE(SaveRememberedLogin(m_db, "13800000003", "third-pw", true));
    std::vector<LoginUserInfo> logins;
    for (const char* account : {"13800000001", "13800000002", "13800000003"}) {
        std::string stored;
        // The call succeeds for the second account too; its stored password just comes back empty,
        // and the remember flag below is derived from that.
        ASSERT_TRUE(m_db.GetAccountPassword(account, stored));
        LoginUserInfo info;
        info.strMobileNum = Utf8ToWide(account);
        info.strPassword = Utf8ToWide(stored);
        info.nRemember = stored.empty() ? 0 : 1;
        logins.push_back(info);
    }
    // The third remembered one as the second of the list: its password shows.
    std::swap(logins[1], logins[2]);
    // After the swap the order is 1, 3, 2. The first entry fills the boxes on opening.
    Open(logins);
    EXPECT_EQ(Text("PassWordEdit"), QStringLiteral("first-pw"));

    Click("UserListBtn");
    EXPECT_TRUE(Shown("ListAll"));
    EXPECT_TRUE(Shown("UserListHideBtn"));
    EXPECT_FALSE(Shown("UserListBtn"));
    // The list hangs from the account box's bottom, 86 + 31 = 117, and ends at its right edge, 249
    // + 246 = 495. Its height is 1 plus 28 for each of the three rows, 85.
    EXPECT_EQ(At("ListAll"), QRect(249, 117, 246, 1 + 28 * 3));
    QAbstractButton* second = Row("ListAll", 1, "UserListItemStatic");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("13800000003"));
    second->click();
    Pump();
    EXPECT_EQ(Text("AccountEdit"), QStringLiteral("13800000003"));
    EXPECT_EQ(Text("PassWordEdit"), QStringLiteral("third-pw"));
    EXPECT_TRUE(Control<QCheckBox>("PswCheck")->isChecked());
    EXPECT_FALSE(Shown("ListAll"));

    // Now the one whose password was not remembered, as second of the list.
    std::swap(logins[1], logins[2]);
    Open(logins);
    Click("UserListBtn");
    // The row is looked up again because the earlier pointer belongs to the list shown before the
    // window was reopened.
    second = Row("ListAll", 1, "UserListItemStatic");
    ASSERT_NE(second, nullptr);
    second->click();
    Pump();
    EXPECT_EQ(Text("AccountEdit"), QStringLiteral("13800000002"));
    EXPECT_EQ(Text("PassWordEdit"), QString());
    EXPECT_FALSE(Control<QCheckBox>("PswCheck")->isChecked());

    // Nothing the program keeps holds a password in the clear: not the UI database, not the settings,
    // documents or data folders.
    for (const auto& [account, stored] : m_db.Passwords())
        for (const char* plain : {"first-pw", "second-pw", "third-pw"})
            EXPECT_EQ(stored.find(plain), std::string::npos) << account;
    // All three passwords are searched for in each folder, including the one saved without being
    // remembered.
    for (const std::string& folder :
         {plat::Folders::ConfigDir(), plat::Folders::DataDir(), plat::Folders::DocumentsDir()})
        for (const char* plain : {"first-pw", "second-pw", "third-pw"})
            EXPECT_TRUE(FilesHolding(folder, plain).empty()) << folder << " holds " << plain;
}

TEST_F(LoginWindowTest, TheFilteredListShowsMatchesButNotForAWholeMobileNumber)
{
    Open({Remembered("13800000001", "", 0), Remembered("user@mail.org", "", 0), Remembered("13900000009", "", 0)});
    // "1380" occurs in the first account only, so the list has one row and a height of 1 + 28 =
    // 29.
    Type("AccountEdit", QStringLiteral("1380"));
    EXPECT_TRUE(Shown("listFilter"));
    EXPECT_EQ(At("listFilter").height(), 1 + 28);
    QAbstractButton* match = Row("listFilter", 0, "ListFilterItemStatic");
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->text(), QStringLiteral("13800000001"));

    // This number is itself in the remembered list, so it is the complete number, not a lack of
    // matches, that closes the list.
    Type("AccountEdit", QStringLiteral("13900000009"));
    EXPECT_FALSE(Shown("listFilter")) << "a valid mobile number closes the list";
}

TEST_F(LoginWindowTest, EnterSignsInOnlyFromTheBoxes)
{
    CLoginDlg& dlg = Open();
    dlg.setFocus();
    Control("LoginBtn")->setFocus();
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Control("LoginBtn"), &enter);
    Pump();
    // The account box is empty, so a sign-in that started would have left a warning; no warning
    // shows that none was started.
    EXPECT_TRUE(dlg.WarningText().isEmpty()) << "Enter outside the boxes does nothing";
    EXPECT_TRUE(dlg.isVisible());

    Control("AccountEdit")->setFocus();
    // A fresh event is used because delivering the first one may have changed its accepted flag.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(Control("AccountEdit"), &again);
    Pump();
    EXPECT_FALSE(dlg.WarningText().isEmpty()) << "Enter in the account box starts the sign-in";
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(LoginWindowTest, BringForwardRequestShowsTheWindow)
{
    // The dialog is built directly and never shown here, so only the request can make it visible.
    CLoginDlg dlg;
    ASSERT_FALSE(dlg.isVisible());
    // The send waits for its reply, so it runs on another thread while this one keeps handling
    // events for the dialog; sending from here would block the very loop that has to answer.
    auto sent = std::async(std::launch::async, [] {
        int reply = -1;
        const int rc = plat::EndpointClient::SendToTitle(plat::kTopLevelWindowClass, "登录",
                                                         {plat::kShowWindowCode, 0, {}}, &reply, 10000);
        // A failed send is moved away from the reply values, for example rc 1 becomes -101, so the
        // 0 expected below stands for a delivered request that was answered with 0.
        return rc == 0 ? reply : -100 - rc;
    });
    EXPECT_TRUE(
        PumpUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // The future is ready by now if the pumping succeeded; otherwise get() waits until the send
    // returns.
    EXPECT_EQ(sent.get(), 0);
    EXPECT_TRUE(dlg.isVisible());
}
