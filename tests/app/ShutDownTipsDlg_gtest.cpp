// The shutdown countdown as the user meets it: the seconds counted down in the dialog (its timer
// stepped by the test, one call a second), the power-off asked of a recording action, the buttons
// clicked with the pointer, and a refused power-off that ends the dialog with a box. With
// TANSY_SCREENSHOT set (app_shutdown_screenshot under Xvfb) the dialog is kept as the display shows it.
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/ShutDownTipsDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using apptest::ModalAnswer;
using apptest::QtApp;

namespace {

class ShutDownTipsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
        CShutDownTipsDlg::SetPowerOffAction([this](std::string& error) {
            ++requests;
            error = refusal;
            return refusal.empty();
        });
        dlg = std::make_unique<CShutDownTipsDlg>();
        ASSERT_TRUE(dlg->Create());
    }
    void TearDown() override { CShutDownTipsDlg::SetPowerOffAction(nullptr); }

    QString Seconds() const { return dlg->findChild<QLabel*>("TimerStatic")->text(); }
    void Click(const char* name)
    {
        auto* button = dlg->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Shows the dialog as DoModal does, with the test stepping its seconds.
    void Open()
    {
        dlg->m_nCountdown = CShutDownTipsDlg::kCountdownSeconds;
        dlg->show();
        dlg->CountdownTimer().stop();
    }

    int requests = 0;
    std::string refusal;
    std::unique_ptr<CShutDownTipsDlg> dlg;
};

} // namespace

TEST_F(ShutDownTipsTest, CountsDownAndAsksForThePowerOffOnceAtZero)
{
    Open();
    EXPECT_EQ(dlg->windowTitle(), "自动关机");
    EXPECT_EQ(Seconds(), "30");
    dlg->OnTimer();
    EXPECT_EQ(Seconds(), "29");
    for (int second = 2; second < 30; ++second)
        dlg->OnTimer();
    EXPECT_EQ(Seconds(), "1");
    EXPECT_EQ(requests, 0);
    dlg->OnTimer();
    EXPECT_EQ(Seconds(), "0");
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    dlg->OnTimer();
    EXPECT_EQ(requests, 1) << "once";
}

TEST_F(ShutDownTipsTest, CancelAtTenSecondsKeepsTheComputerOn)
{
    Open();
    for (int second = 0; second < 10; ++second)
        dlg->OnTimer();
    EXPECT_EQ(Seconds(), "20");
    Click("CancelBtn");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->CountdownTimer().isActive());
    EXPECT_EQ(requests, 0);
}

TEST_F(ShutDownTipsTest, OkAsksAtOnceAndARefusalEndsTheDialogWithABox)
{
    Open();
    Click("OKBtn");
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    refusal = "Access denied";
    Open();
    QString text;
    ModalAnswer answer("OKBtn", [&](QDialog& box) {
        for (QLabel* label : box.findChildren<QLabel*>())
            text += label->text();
    });
    for (int second = 0; second < 30; ++second)
        dlg->OnTimer();
    EXPECT_EQ(requests, 2);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(text.contains("自动关机失败")) << text.toStdString();
    EXPECT_TRUE(text.contains("Access denied"));
    EXPECT_FALSE(dlg->isVisible()) << "not left hidden and open";
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(ShutDownTipsTest, ShowsTheCountdownAndItsButtons)
{
    Open();
    ASSERT_TRUE(apptest::WaitShown(*dlg));
    dlg->OnTimer();
    const char* file = std::getenv("TANSY_SCREENSHOT");
    QImage shot = apptest::ShotOf(*dlg);
    if (file) {
        QApplication::processEvents();
        const QImage screen = dlg->screen()->grabWindow(0).toImage();
        screen.save(QString::fromLocal8Bit(file));
        shot = screen.copy(dlg->frameGeometry());
    }
    EXPECT_GT(apptest::Colours(shot), 8u);
    for (const char* name : {"OKBtn", "CancelBtn", "CloseBtn"})
        EXPECT_TRUE(dlg->findChild<QWidget*>(name)->isVisible()) << name;
    Click("CloseBtn");
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}
