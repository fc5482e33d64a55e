// The login window as a person sees it: rendered, it is not blank, carries its title and shows its
// named controls top to bottom (account, password, remember box, sign-in button) inside the window; a
// second start's bring-forward request, sent from another thread as another process would, shows it.
//
// With TANSY_SCREENSHOT set to a file, the test also takes the screen as the display server shows it,
// checks that the window is not blank there and saves it for a person to look at: the test
// app_login_screenshot runs it so under Xvfb.
#include "support/NimbraProcess.h"
#include "support/QtApp.h"

#include "app/LoginDlg.h"

#include "platform/endpoint/EndpointClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <future>
#include <set>

using apptest::QtApp;
using apptest::WaitUntil;

namespace {

QRect InWindow(const QWidget& window, const QWidget* control)
{
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

// How many colours a picture shows (every other pixel): a blank one shows one or two.
size_t Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Waits for the condition while the GUI thread keeps handling events.
template <typename Condition> bool PumpUntil(Condition condition)
{
    return WaitUntil([&] {
        QApplication::processEvents();
        return condition();
    });
}

} // namespace

TEST(CLoginDlg, ShowsItsNamedControlsTopToBottom)
{
    QtApp();
    CLoginDlg dlg;
    dlg.show();
    ASSERT_TRUE(PumpUntil([&] { return dlg.isVisible(); }));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("登录"));

    const QImage shot = dlg.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(Colours(shot), 4u) << "the rendered window is blank";

    const char* const names[] = {"AccountEdit", "PasswordEdit", "PswCheck", "LoginBtn"};
    const QRect window(QPoint(0, 0), dlg.size());
    int previousBottom = -1;
    for (const char* name : names) {
        const QWidget* control = dlg.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isVisible()) << name;
        const QRect at = InWindow(dlg, control);
        EXPECT_TRUE(window.contains(at)) << name;
        EXPECT_GT(at.top(), previousBottom) << name << " overlaps the control above it";
        previousBottom = at.bottom();
    }
    EXPECT_EQ(dlg.findChild<QLineEdit*>("PasswordEdit")->echoMode(), QLineEdit::Password);

    if (const char* file = std::getenv("TANSY_SCREENSHOT")) {
        QApplication::processEvents();
        const QImage screen = dlg.screen()->grabWindow(0).toImage();
        const QRect onScreen(dlg.mapToGlobal(QPoint(0, 0)), dlg.size());
        EXPECT_GT(Colours(screen.copy(onScreen)), 4u) << "the window is blank on the screen";
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(file)).absolutePath());
        EXPECT_TRUE(screen.save(QString::fromLocal8Bit(file)));
    }
}

TEST(CLoginDlg, BringForwardRequestShowsTheWindow)
{
    QtApp();
    CLoginDlg dlg;
    ASSERT_FALSE(dlg.isVisible());
    auto sent = std::async(std::launch::async, [] {
        int reply = -1;
        const int rc = plat::EndpointClient::SendToTitle(plat::kTopLevelWindowClass, "登录",
                                                         {plat::kShowWindowCode, 0, {}}, &reply, 10000);
        return rc == 0 ? reply : -100 - rc;
    });
    EXPECT_TRUE(
        PumpUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(sent.get(), 0);
    EXPECT_TRUE(dlg.isVisible());
}
