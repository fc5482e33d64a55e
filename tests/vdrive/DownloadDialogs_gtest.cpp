// The download job's windows as a person sees them: the progress window's collect phase (it stays while
// the job has no item yet, counts what the walk found, ends only once the job leaves that phase; Cancel
// clicked with the pointer stops the walk), and the failure report "下载结果" with its "详细" clicked.
// With TANSY_SCREENSHOT set (vdrive.download_result_screenshot runs it so under Xvfb) Shot_download_result
// keeps a picture of the report.
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/UploadRetDlg.h"
#include "vdrive/VDSignIn.h"

#include "platform/core/TextCodec.h"
#include "skin/SkinObjRes.h"
#include "support/ModalAnswer.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Drives the progress window and the report box through real widget clicks, on a shared Qt
// application and a skin opened from the folder beside the module. The progress tests put a window
// in collect mode and call OnTimer by hand, so each state change happens at a known step. The
// report tests set up a ModalAnswer before the box opens, because their checks have to run while
// it is up, and they look at the results after ReportFailures returns.
class DownloadDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        const std::string skin = std::filesystem::path(LUMENFOLD_MODULE).parent_path() / "VDSkin";
        ASSERT_TRUE(OpenSkinW(skin + "/VDShellSkin.dui", skin + "/VDShellDefault.skn"));
        // An interval of 3,600,000 keeps the window's own ticks out of a test; otherwise one could
        // land between a test's steps and change the texts or close the window early.
        CCTaskProgressDlg::SetTimerInterval(3600 * 1000);
        // The sign-in object is shared by the process, so a quit flag left by an earlier test is
        // cleared here.
        CVDSignIn::Instance().quitFlag = 0;
    }
    void TearDown() override
    {
        // The interval is static and outlives the fixture, so later tests get 1000 back.
        CCTaskProgressDlg::SetTimerInterval(1000);
        // Pending events are delivered while the skin is still open.
        QApplication::processEvents();
        FreeSkin();
    }
    static std::string Ansi(const char* utf8) { return plat::TextCodec::Utf8ToAnsi(utf8); }
};

TEST_F(DownloadDialogs, TheCollectPhaseKeepsTheWindowAndCountsWhatTheWalkFound)
{
    auto dlg = std::make_unique<CCTaskProgressDlg>(1, 0);
    dlg->m_bCollectMode = 1;
    ASSERT_TRUE(dlg->Create());
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("正在下载云端的文件......"));
    dlg->OnTimer();
    EXPECT_TRUE(dlg->WindowExists()) << "no item yet is no end while collecting";
    dlg->AddCollectItem("1024", "Brindle云盘/Docs/a.txt");
    dlg->AddCollectItem("2048", "Brindle云盘/Docs/b.txt");
    // 1024 + 2048 = 3072 bytes, shown as 3.00kB; the item text is that of the last one added.
    dlg->OnTimer();
    EXPECT_EQ(dlg->ShownText("TotalCntSize"), QStringLiteral("已收集2个待下载数据（共3.00kB）"));
    EXPECT_EQ(dlg->ShownText("ItemText"), QStringLiteral("Brindle云盘/Docs/b.txt"));
    EXPECT_EQ(dlg->CollectCount(), 2u);

    // With the count at 0 and the phase left, the next tick finds nothing to wait for and closes
    // the window.
    dlg->SetTaskConut(0);
    dlg->QuitCollectModel();
    dlg->OnTimer();
    EXPECT_FALSE(dlg->WindowExists()) << "out of the collect phase a job of no item ends";
}

TEST_F(DownloadDialogs, CancelWhileCollectingStopsTheWalk)
{
    // The second argument picks the wording: 0 above gives the download title, 2 here the cut
    // title.
    auto dlg = std::make_unique<CCTaskProgressDlg>(1, 2);
    dlg->m_bCollectMode = 1;
    ASSERT_TRUE(dlg->Create());
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("正在剪切云端的文件......"));
    // mouseClick delivers its events before returning, so the quit state can be checked without a
    // tick.
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton);
    EXPECT_EQ(dlg->GetTaskQuitState(), 1);
    EXPECT_FALSE(dlg->WindowExists());
}

// Both texts must already be ANSI; only the title is converted here.
void ReportFailures(const std::string& summary, const std::string& details)
{
    RunRetDlg(plat::TextCodec::Utf8ToAnsi("下载结果"), summary, details);
}

TEST_F(DownloadDialogs, TheFailureReportListsTheFilesBehindDetails)
{
    QString title, summary, details;
    bool detailShown = false;
    // The callback copies what it sees into locals, since the box's widgets may not be used after
    // it closes.
    apptest::ModalAnswer answer(QStringLiteral("BtnOk"), [&](QDialog& box) {
        title = box.windowTitle();
        summary = box.findChild<QLabel*>(QStringLiteral("UploadRet"))->text();
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("BtnDetail")), Qt::LeftButton);
        auto* text = box.findChild<QPlainTextEdit*>(QStringLiteral("Detail"));
        detailShown = text->isVisible();
        details = text->toPlainText();
    });
    ReportFailures(Ansi("共有2文件下载失败！"), Ansi("下载失败:\r\nBrindle云盘/Docs/a.txt\r\nBrindle云盘/b.bin\r\n"));
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(title, QStringLiteral("下载结果"));
    EXPECT_EQ(summary, QStringLiteral("共有2文件下载失败！"));
    EXPECT_TRUE(detailShown);
    // QPlainTextEdit gives line breaks back as \n, not the \r\n passed in, so each path is looked
    // for on its own.
    EXPECT_TRUE(details.contains(QStringLiteral("Brindle云盘/Docs/a.txt"))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Brindle云盘/b.bin")));
}

TEST_F(DownloadDialogs, Shot_download_result)
{
    const char* shot = std::getenv("TANSY_SCREENSHOT");
    // Without the variable there is nothing to save, so the final check starts out true.
    bool saved = shot == nullptr;
    apptest::ModalAnswer answer(
        QStringLiteral("BtnOk"),
        [&](QDialog& box) {
            QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("BtnDetail")), Qt::LeftButton);
            // Lets the opened details be laid out and painted before the grab.
            QApplication::processEvents();
            if (!shot)
                return;
            const QFileInfo file(QString::fromUtf8(shot));
            // QPixmap's save does not create missing folders.
            QDir().mkpath(file.absolutePath());
            saved = box.grab().save(file.absoluteFilePath());
        },
        shot != nullptr);
    ReportFailures(Ansi("共有1文件下载失败！"), Ansi("下载失败:\r\nBrindle云盘/Docs/report.docx\r\n"));
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(saved);
}

} // namespace
