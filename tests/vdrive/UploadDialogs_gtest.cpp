// The upload job's windows as a person uses them: the progress window's texts, its timer over a
// transfer record (progress, speed, time left, the end of an item and of the job, the quit flag), the
// Cancel button clicked with the pointer; the result window's "详细" clicked twice and "确定". With
// TANSY_SCREENSHOT set (vdrive.upload_*_screenshot run them so under Xvfb) the Shot_ tests keep a picture.
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/UploadRetDlg.h"
#include "vdrive/VDSignIn.h"

#include "inc/http/TaskInfo.h"
#include "platform/core/TextCodec.h"
#include "skin/SkinObjRes.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Plays the upload job's part by hand: a test sets counts, flags and a transfer record, calls
// OnTimer() itself, and reads the outcome from the labels, the counters and two events. g_hEvent
// is the one the job waits on between items; m_hEventDestroy marks the end of the whole job. The
// quit flag, the timer interval and the upload slot counter outlive a window, so the fixture or
// the test has to put them back. The skin is opened before a window is built and freed after the
// window is gone.
class UploadDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        const std::string skin = std::filesystem::path(LUMENFOLD_MODULE).parent_path() / "VDSkin";
        ASSERT_TRUE(OpenSkinW(skin + "/VDShellSkin.dui", skin + "/VDShellDefault.skn"));
        // The tests tick the window themselves.
        CCTaskProgressDlg::SetTimerInterval(3600 * 1000);
        CVDSignIn::Instance().quitFlag = 0;
    }
    void TearDown() override
    {
        CVDSignIn::Instance().quitFlag = 0;
        CCTaskProgressDlg::SetTimerInterval(1000);
        // Events still queued are delivered while the skin is open, so FreeSkin() must stay last.
        Pump();
        FreeSkin();
    }
    static void Pump()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // A transfer record over a real file, done of total bytes.
    std::shared_ptr<tagTaskInfo> Record(uint64_t done, uint64_t total)
    {
        testsupport::WriteFile(m_dir.File("a.txt"), "alpha");
        auto record = std::make_shared<tagTaskInfo>(m_dir.File("a.txt"), STATUS_UPLOAD, 1, 0);
        // csProgress guards both byte counts. The lock is declared after the record, so it is
        // released while the record, and the mutex in it, still lives.
        std::lock_guard lock(record->csProgress);
        record->ullDoneSize = done;
        record->ullTotalSize = total;
        return record;
    }
    // Builds the window as for a job of three items with 1536 bytes together: texts first, then
    // Create(), then the item count. Later numbers rest on these: 1.50KB in the summary, 1136
    // bytes left once 400 are done, and 3 as the count that ends the job.
    std::unique_ptr<CCTaskProgressDlg> Progress()
    {
        auto dlg = std::make_unique<CCTaskProgressDlg>(0, 0);
        dlg->SetUploadTarget("Brindle云盘/Up");
        dlg->SetTotalCntAndSize(3, 1536, "");
        dlg->SetTaskName("/home/me/a.txt");
        EXPECT_TRUE(dlg->Create());
        dlg->SetTaskConut(3);
        dlg->show();
        Pump();
        return dlg;
    }
    static void Keep(QWidget& window)
    {
        const char* shot = std::getenv("TANSY_SCREENSHOT");
        if (!shot)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        Pump();
        const QFileInfo file(QString::fromUtf8(shot));
        // QPixmap::save() creates no folders, so the picture's folder is made first.
        QDir().mkpath(file.absolutePath());
        EXPECT_TRUE(window.grab().save(file.absoluteFilePath()));
    }

    testsupport::TempDir m_dir;
};

TEST_F(UploadDialogs, ProgressWindowShowsTheJobAndCancelEndsIt)
{
    std::unique_ptr<CCTaskProgressDlg> dlg = Progress();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("正在上传至云端......"));
    EXPECT_EQ(dlg->size(), QSize(437, 200));
    EXPECT_EQ(dlg->ShownText("TotalCntSize"), QStringLiteral("正在上传3个项目(共1.50KB)"));
    EXPECT_EQ(dlg->ShownText("ItemText"), QStringLiteral("从 /home/me/a.txt"));
    EXPECT_EQ(dlg->ShownText("UploadTarget"), QStringLiteral("到 Brindle云盘/Up"));
    // No tick has run yet, so these are the opening texts: dashes for the time, and 0KB/S rather
    // than the 0B/S that SpeedText() gives for a speed of 0.
    EXPECT_EQ(dlg->ShownText("LeftTime"), QStringLiteral("剩余时间: --分--秒"));
    EXPECT_EQ(dlg->ShownText("Speed"), QStringLiteral("速度: 0KB/S"));
    auto* cancel = dlg->findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // A cancel sets the quit state, drops the item count to 0 and sets g_hEvent, so that a job
    // blocked in its wait can wake, see the quit state and leave.
    EXPECT_EQ(dlg->GetTaskQuitState(), 1);
    EXPECT_EQ(dlg->GetTaskConut(), 0);
    EXPECT_TRUE(dlg->g_hEvent.Wait(0)) << "the waiting job wakes";
    EXPECT_FALSE(dlg->WindowExists());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->m_hEventDestroy.Wait(0)) << "a cancel is no end of the job";
}

TEST_F(UploadDialogs, EscapeClosesLikeCancel)
{
    std::unique_ptr<CCTaskProgressDlg> dlg = Progress();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(dlg->GetTaskQuitState(), 1);
    EXPECT_FALSE(dlg->WindowExists());
}

TEST_F(UploadDialogs, TheTimerDrawsTheTransferAndEndsTheItemAndTheJob)
{
    std::unique_ptr<CCTaskProgressDlg> dlg = Progress();
    const std::shared_ptr<tagTaskInfo> record = Record(400, 1000);
    dlg->AttachTask(record);
    dlg->m_bTaskRunning = 1;
    dlg->OnTimer();
    auto* bar = dlg->findChild<QProgressBar*>(QStringLiteral("Progress"));
    ASSERT_NE(bar, nullptr);
    // The bar follows the current file: 400 * 100 / 1000 = 40. The share of the job's 1536 bytes
    // would be 26.
    EXPECT_EQ(bar->value(), 40);
    // The first sample has none before it: 400 bytes over 2 s; 1136 bytes left at 200 B/s.
    EXPECT_EQ(dlg->ShownText("Speed"), QStringLiteral("速度: 200B/S"));
    // 1536 - 400 = 1136 bytes, and 1136 / 200 = 5.68, shown as 5 because the fraction is cut.
    EXPECT_EQ(dlg->ShownText("LeftTime"), QStringLiteral("剩余时间: 0分5秒"));
    // A retried file does not drop the bar back to 0.
    dlg->m_nRetryTimes = 1;
    {
        std::lock_guard lock(record->csProgress);
        record->ullDoneSize = 0;
    }
    dlg->OnTimer();
    EXPECT_EQ(bar->value(), 40);
    dlg->m_nRetryTimes = 0;

    // The transfer ends well: the item counts and, after a moment on the screen, the job wakes.
    record->SetStatus(STATUS_SUCC | STATUS_UPLOAD);
    record->Notify();
    dlg->OnTimer();
    EXPECT_EQ(dlg->m_bTaskRunning.load(), 0);
    EXPECT_EQ(dlg->GetCurrentTaskCount(), 1);
    // The wake is delayed, so events are pumped between the polls; a single Wait(0) right after
    // the tick could come too early.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        Pump();
        return dlg->g_hEvent.Wait(0);
    }));
    // The last item ends the window and tells so.
    dlg->SetCurrentTaskCount(3);
    // The current count now equals the 3 set in Progress(), so this tick closes the window and
    // sets m_hEventDestroy, which a cancel leaves unset.
    dlg->OnTimer();
    EXPECT_FALSE(dlg->WindowExists());
    EXPECT_TRUE(dlg->m_hEventDestroy.Wait(0));
}

TEST_F(UploadDialogs, TheQuitFlagStopsTheWatchedTransfer)
{
    std::unique_ptr<CCTaskProgressDlg> dlg = Progress();
    const std::shared_ptr<tagTaskInfo> record = Record(10, 1000);
    dlg->AttachTask(record);
    dlg->m_bTaskRunning = 1;
    CVDSignIn::Instance().quitFlag = 1;
    dlg->OnTimer();
    // The first tick asks the transfer to pause. The test then lets the record report its stop
    // through Notify(), and the second tick passes that end on to the job.
    EXPECT_EQ(record->GetTaskState(), STATUS_PAUSE);
    record->Notify();
    dlg->OnTimer();
    EXPECT_TRUE(dlg->g_hEvent.Wait(0)) << "the job learns of the end";
    EXPECT_EQ(dlg->GetCurrentTaskCount(), 0) << "a stopped file is no finished item";
}

TEST_F(UploadDialogs, AQueuedJobIsShownAsWaitingAndAdmittedWhenASlotIsFree)
{
    std::unique_ptr<CCTaskProgressDlg> dlg = Progress();
    dlg->SetWaitText1(u"/home/me/a.txt");
    for (int i = 0; i < kMaxTransferJobs; ++i)
        ASSERT_TRUE(TakeTransferSlot(g_nUploadingJobs));
    dlg->m_bWaiting = true;
    dlg->ShowWaitingText();
    Pump();
    EXPECT_EQ(dlg->ShownText("TotalCntSize"), QStringLiteral("正在排队等待上传..."));
    EXPECT_EQ(dlg->ShownText("ItemText"), QStringLiteral("从 /home/me/a.txt"));
    dlg->OnTimer();
    EXPECT_TRUE(dlg->m_bWaiting) << "no slot is free";
    // One slot comes free and the tick takes it for the job it wakes, so the counter is back at
    // kMaxTransferJobs and the job needs no slot of its own.
    GiveBackTransferSlot(g_nUploadingJobs);
    dlg->OnTimer();
    EXPECT_FALSE(dlg->m_bWaiting);
    EXPECT_TRUE(dlg->g_hEvent.Wait(0));
    EXPECT_EQ(g_nUploadingJobs.load(), kMaxTransferJobs) << "the window took the slot for its job";
    EXPECT_EQ(dlg->ShownText("TotalCntSize"), QStringLiteral("正在上传3个项目(共1.50KB)"));
    // Gives back all the slots, the window's included; the counter is global, and a slot left
    // taken would reach later tests.
    for (int i = 0; i < kMaxTransferJobs; ++i)
        GiveBackTransferSlot(g_nUploadingJobs);
}

std::unique_ptr<CUploadRetDlg> ResultWindow()
{
    auto dlg = std::make_unique<CUploadRetDlg>();
    dlg->SetTitle("上传结果");
    dlg->SetSmallShow("上传完成, 不能上传空文件，有3个空文件没有上传。\r\n\r\n共有3个文件(文件夹)上传失败！");
    dlg->SetFullDail("上传失败详情:\r\n空文件: /d/e1\r\n空文件: /d/e2\r\n空文件: /d/e3\r\n");
    EXPECT_TRUE(dlg->OnInitDialog());
    dlg->show();
    return dlg;
}

TEST_F(UploadDialogs, ResultWindowDetailsTwiceReturnToTheShortWindowAndOkCloses)
{
    std::unique_ptr<CUploadRetDlg> dlg = ResultWindow();
    Pump();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("上传结果"));
    EXPECT_EQ(dlg->height(), CUploadRetDlg::m_nSmallHeight);
    EXPECT_EQ(dlg->width(), CUploadRetDlg::kWidth);
    EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("TipsToDetail"))->text(),
              QStringLiteral("请点击\"详请\"查看原因。"));
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>(QStringLiteral("Detail"))->toPlainText().contains("/d/e3"));
    // Growing and shrinking must leave the window's corner where it was, so the position is noted
    // before the first click.
    const QPoint place = dlg->pos();
    auto* details = dlg->findChild<QPushButton*>(QStringLiteral("BtnDetail"));
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(details, Qt::LeftButton);
    Pump();
    EXPECT_EQ(dlg->height(), CUploadRetDlg::m_nFullHeight);
    EXPECT_TRUE(dlg->DetailShown());
    QTest::mouseClick(details, Qt::LeftButton);
    Pump();
    EXPECT_EQ(dlg->height(), CUploadRetDlg::m_nSmallHeight);
    EXPECT_EQ(dlg->width(), CUploadRetDlg::kWidth);
    EXPECT_EQ(dlg->pos(), place);
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), 0);
}

TEST_F(UploadDialogs, Shot_progress)
{
    std::unique_ptr<CCTaskProgressDlg> dlg = Progress();
    const std::shared_ptr<tagTaskInfo> record = Record(400, 1000);
    dlg->AttachTask(record);
    dlg->m_bTaskRunning = 1;
    // One tick fills the bar and the speed, so the picture shows a running transfer and not the
    // opening texts.
    dlg->OnTimer();
    Keep(*dlg);
}

TEST_F(UploadDialogs, Shot_result)
{
    std::unique_ptr<CUploadRetDlg> dlg = ResultWindow();
    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("BtnDetail")), Qt::LeftButton);
    Keep(*dlg);
}

} // namespace
