// The log-upload windows as a person meets them, without a cloud: the feedback window typed into and
// clicked (the report it starts is recorded), the progress tip fed a transfer record the test moves
// along (its clock too), and the plug-in download window's texts. With TANSY_SCREENSHOT set (the
// feedback, uploadtip and addin screenshot tests under Xvfb) each window is kept as the display shows it.
#include "support/ModalAnswer.h"
#include "support/OverlayTree.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"

#include "app/OutlookDownloadDlg.h"
#include "app/Tansy.h"
#include "app/UploadLogDlg.h"
#include "app/UploadLogTask.h"
#include "app/UploadLogTaskId.h"
#include "app/UploadLogUi.h"
#include "app/UploadlogTrayTipDlg.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/OfflineRecords.h"
#include "skin/DUIIconText.h"
#include "skin/SkinObjRes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>

using apptest::ModalAnswer;
using apptest::QtApp;

namespace {

// Runs several rounds instead of one, so that events posted by a handler in one round still get a
// later round to be delivered in.
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

QString TextOf(QWidget& window, const char* name)
{
    auto* label = window.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Asks isHidden() and not isVisible(): a control keeps its own state when its window is hidden, so
// the result texts can still be checked on a tip that has already gone.
bool Shown(QWidget& window, const char* name)
{
    auto* control = window.findChild<QWidget*>(name);
    return control && !control->isHidden();
}

void Click(QWidget& window, const char* name)
{
    auto* button = window.findChild<QAbstractButton*>(name);
    // A fatal assertion leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
}

// Types as a person does: Latin letters and blanks as key presses, Chinese text committed by the input
// method, as it reaches a text box.
void Type(QWidget* edit, const QString& text)
{
    // Collects a run of characters below 0x80 until a Chinese one, or the end, sends it off. "
    // 同步总停在百分之九  " thus becomes two blank keys, nine commits and two more blank keys.
    QString latin;
    const auto flush = [&] {
        if (!latin.isEmpty())
            QTest::keyClicks(edit, latin);
        latin.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            latin += c;
            continue;
        }
        // The waiting key presses must go out before the commit, or the blanks would land behind
        // the Chinese character they precede.
        flush();
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(edit, &commit);
    }
    // Sends the run that ends the text. Without it closing blanks, or a text that is Latin
    // throughout, would never reach the edit.
    flush();
    Pump();
}

// Under Xvfb: the screen as it shows the window, kept where TANSY_SCREENSHOT says.
void KeepShot(QWidget& window)
{
    ASSERT_TRUE(apptest::WaitShown(window));
    QImage shot = apptest::ShotOf(window);
    // With the variable set, the whole screen is saved and the colour count is made on the
    // window's part of that same picture; otherwise ShotOf's picture is counted.
    if (const char* file = std::getenv("TANSY_SCREENSHOT")) {
        Pump();
        const QImage screen = window.screen()->grabWindow(0).toImage();
        screen.save(QString::fromLocal8Bit(file));
        shot = screen.copy(window.frameGeometry());
    }
    // A window that came up blank would have only a few colours, so this fails when the skin was
    // not painted.
    EXPECT_GT(apptest::Colours(shot), 8u);
}

// Records the reports the application object starts, in place of the real windows.
class RecordingUploadLogUi : public IUploadLogUi
{
public:
    void OpenFeedbackWindow() override {}
    bool StartUpload(const tagUploadLogJob& job) override
    {
        // Stores a copy, so the test can read the job after the dialog that made it has closed.
        jobs.push_back(job);
        // Answers that the upload started, which lets the feedback window finish as accepted.
        return true;
    }
    void PlaceTip(const QRect&) override {}
    std::vector<tagUploadLogJob> jobs;
};

// Lends its recording window layer and its database to the global application object for the
// length of one test. Both are members of the fixture, so they must be taken back before it is
// destroyed.
class UploadLogWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
        theApp.SetUploadLogUi(&m_ui);
        theApp.SetUIDatabaseSource([this]() -> IDatabase* { return &m_db; });
        // The flag lives in the global object and outlasts a test, so it is cleared before and
        // after each one; a report left running by one test must not affect the next.
        theApp.m_bUploadLogRunning = false;
    }
    void TearDown() override
    {
        theApp.SetUploadLogUi(nullptr);
        // The source installed by SetUp captures this fixture; left in place, it would point at a
        // destroyed object.
        theApp.SetUIDatabaseSource(nullptr);
        theApp.m_bUploadLogRunning = false;
        FreeSkin();
    }

    RecordingUploadLogUi m_ui;
    apptest::FakeUIDatabase m_db;
};

} // namespace

TEST_F(UploadLogWindowsTest, FeedbackNeedsTenCharactersAndStartsTheReportWithTheLogs)
{
    CUploadLogDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "意见反馈");
    auto* edit = dlg.findChild<QPlainTextEdit*>("LogInputEdit");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("UploadlogCheck")->isChecked());
    EXPECT_TRUE(Shown(dlg, "TitleStatic"));
    EXPECT_FALSE(Shown(dlg, "WarnTooShortStatic"));

    // Nothing typed: a box asks for the text, and nothing starts.
    QString boxText;
    {
        // The answer is arranged before the click, so that it is in place when the box opens. The
        // callback copies the text out while the box still exists.
        ModalAnswer answer("OKBtn", [&](QDialog& box) {
            if (auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn"))
                boxText = content->text();
        });
        Click(dlg, "OkBtn");
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(boxText, "请留下您的宝贵意见，谢谢！");

    // Nine characters with blanks around them are too short: the warning takes the prompt's place.
    edit->setFocus();
    // Thirteen characters in all, but nine once the outer blanks are cut. OK judges the trimmed
    // text, so this is one short of the ten it needs.
    Type(edit, QStringLiteral("  同步总停在百分之九  "));
    Click(dlg, "OkBtn");
    EXPECT_TRUE(Shown(dlg, "WarnTooShortStatic"));
    EXPECT_FALSE(Shown(dlg, "TitleStatic"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(m_ui.jobs.empty());

    // Text past nine characters (blanks count while typing) puts the prompt back.
    QTest::keyClick(edit, Qt::Key_End);
    // The edit now holds fourteen characters, which clears the warning. Trimmed for OK they are
    // twelve, since the two blanks before the last character have become inner ones and count.
    Type(edit, QStringLiteral("了"));
    EXPECT_FALSE(Shown(dlg, "WarnTooShortStatic"));
    EXPECT_TRUE(Shown(dlg, "TitleStatic"));

    Click(dlg, "OkBtn");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(m_ui.jobs.size(), 1u);
    EXPECT_EQ(m_ui.jobs[0].title, "用户反馈问题");
    // The outer blanks are gone from the report while the inner ones are kept as typed.
    EXPECT_EQ(m_ui.jobs[0].description, "同步总停在百分之九  了");
    EXPECT_EQ(m_ui.jobs[0].option, 1) << "with the logs";
    EXPECT_FALSE(m_ui.jobs[0].automatic);
}

TEST_F(UploadLogWindowsTest, FeedbackWithoutLogsAndCancel)
{
    CUploadLogDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    auto* edit = dlg.findChild<QPlainTextEdit*>("LogInputEdit");
    edit->setFocus();
    Type(edit, QStringLiteral("The tray icon never turns green."));
    // The box starts ticked, so one click turns the logs off.
    Click(dlg, "UploadlogCheck");
    Click(dlg, "CancelBtn");
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(m_ui.jobs.empty());

    // The same dialog object is shown again with its text and its unticked box kept, so OK
    // succeeds without typing anything more.
    dlg.show();
    Click(dlg, "OkBtn");
    ASSERT_EQ(m_ui.jobs.size(), 1u);
    EXPECT_EQ(m_ui.jobs[0].option, 0) << "the logs stay home";
}

TEST_F(UploadLogWindowsTest, ShowsTheFeedbackWindow)
{
    CUploadLogDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    auto* edit = dlg.findChild<QPlainTextEdit*>("LogInputEdit");
    edit->setFocus();
    // Thirteen characters, enough for OK to accept and close the dialog; it is then shown again,
    // and the picture is taken of the reopened window.
    Type(edit, QStringLiteral("同步文件夹里的文件没有上传"));
    Click(dlg, "OkBtn");
    dlg.show();
    Click(dlg, "UploadlogCheck");
    KeepShot(dlg);
    for (const char* name : {"OkBtn", "CancelBtn", "CloseBtn", "MinBtn", "LogInputEdit", "UploadlogCheck"})
        EXPECT_TRUE(Shown(dlg, name)) << name;
}

TEST(UploadLogTip, FormatsSpeedAndTimeLeft)
{
    QtApp();
    ASSERT_TRUE(apptest::OpenTestSkin());
    CUploadlogTrayTipDlg tip;
    ASSERT_TRUE(tip.Create());
    // The time is split into hours, minutes and seconds: 3725 = 1 * 3600 + 2 * 60 + 5 gives
    // 01:02:05, and a negative time reads as zero. The speed changes unit at 1036 and not at 1024:
    // 1035.99 stays in KB, while 1036 / 1024 = 1.01 is shown in MB.
    const struct
    {
        int seconds;
        float speedKB;
        const char* speed;
        const char* left;
    } cases[] = {
        {3725, 1035.99f, "1035.99KB/S", "01:02:05"},
        {-1, 1036.0f, "1.01MB/S", "00:00:00"},
        {0, 0.0f, "0.00KB/S", "00:00:00"},
        {59, 2048.0f, "2.00MB/S", "00:00:59"},
    };
    for (const auto& c : cases) {
        tip.SetProgressInfo(c.seconds, c.speedKB);
        EXPECT_EQ(TextOf(tip, "SpeedValueStatic"), c.speed) << c.speedKB;
        EXPECT_EQ(TextOf(tip, "TimeLeftStatic"), c.left) << c.seconds;
    }
    // No text is expected here; the call only has to cope with a long path and a name full of
    // dots.
    tip.SetFileName("/home/u/Documents/bugReport/13800000000....pc.zip");
    FreeSkin();
}

namespace {

// A tip watching a transfer record the test moves, on a clock the test moves.
class UploadTipTest : public UploadLogWindowsTest
{
protected:
    void SetUp() override
    {
        // The base opens the skin and hooks up the application object, which has to happen before
        // the tip is created.
        UploadLogWindowsTest::SetUp();
        m_tip = std::make_unique<CUploadlogTrayTipDlg>();
        ASSERT_TRUE(m_tip->Create());
        // The tip reads its time from m_now, so the speeds come out the same however slowly the
        // test runs.
        m_tip->SetClock([this] { return m_now; });
        m_transfer = std::make_shared<tagTaskInfo>(m_dir.Path() + "/part", 0, 0, 0);
        m_transfer->ullTotalSize = 100ull << 20;
    }
    void TearDown() override
    {
        // The tip goes first, while the skin and the application's hooks it may use are still in
        // place.
        m_tip.reset();
        UploadLogWindowsTest::TearDown();
    }
    // One second passes and one more MiB is sent; the tip's timer ticks once.
    void Second()
    {
        // Clock and byte count move before the tick, so that the tick sees one full second and one
        // full MiB.
        m_now += std::chrono::seconds(1);
        m_transfer->ullDoneSize += 1ull << 20;
        m_tip->OnProgressTimer();
    }
    std::shared_ptr<CUploadLogTask> Task(bool automatic, bool withLogs = true)
    {
        auto task = std::make_shared<CUploadLogTask>("用户反馈问题", "text", withLogs, automatic);
        m_archive = m_dir.Path() + "/13800000000" + "20261217052000pc.zip";
        // The temporary stream is closed at the end of the statement, so the file is on disk
        // before the task gets its path. Each call writes the same path anew, which gives every
        // case an archive to remove.
        std::ofstream(m_archive) << "zip";
        task->SetArchivePath(m_archive);
        return task;
    }
    bool ArchiveThere() const
    {
        // The struct keyword is needed because a function of the same name hides the type. The
        // call returns 0 when the path exists.
        struct stat info
        {
        };
        return stat(m_archive.c_str(), &info) == 0;
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<CUploadlogTrayTipDlg> m_tip;
    std::shared_ptr<tagTaskInfo> m_transfer;
    // Starts at the clock's zero point and is moved only by Second().
    std::chrono::steady_clock::time_point m_now{};
    std::string m_archive;
};

} // namespace

TEST_F(UploadTipTest, ShowsBytesPerSecondAndStopsWatchingAtTheEnd)
{
    m_tip->SetTask(Task(false));
    m_tip->OnUploadMessage(WM_UPLOADLOG_START, m_transfer);
    EXPECT_TRUE(m_tip->ProgressTimer().isActive());
    // The real timer is stopped so that only the test's own ticks are counted; a stray one would
    // upset the sampling.
    m_tip->ProgressTimer().stop();
    for (int second = 0; second < 5; ++second)
        Second();
    EXPECT_EQ(TextOf(*m_tip, "SpeedValueStatic"), "1024.00KB/S");
    // Five of the 100 MiB are sent; the remaining 95 at 1 MiB a second take 95 seconds, which is
    // 00:01:35.
    EXPECT_EQ(TextOf(*m_tip, "TimeLeftStatic"), "00:01:35");
    // Between samples (ticks 10 to 49) the last speed stays.
    for (int tick = 5; tick < 20; ++tick)
        Second();
    EXPECT_EQ(TextOf(*m_tip, "SpeedValueStatic"), "1024.00KB/S");

    // The status bit is only noticed at the next tick, which then lets go of the record.
    m_transfer->uStatus |= STATUS_FAILED;
    m_tip->OnProgressTimer();
    EXPECT_FALSE(m_tip->Watching());
    EXPECT_FALSE(m_tip->ProgressTimer().isActive());
}

TEST_F(UploadTipTest, ResultsSayThankYouAndFollowTheTipSetting)
{
    // The tip stays up only for a report the user started and with TIPS_END at "1". The text
    // depends on the result alone, so it is set even when the tip is hidden.
    const struct
    {
        unsigned msg;
        bool automatic;
        const char* tipsEnd;
        bool shown;
        const char* text;
    } cases[] = {
        {WM_UPLOADLOG_FAIL, false, "1", true, "我们会尽快处理并完善产品体验！"},
        {WM_UPLOADLOG_SUCCESS, false, "1", true, "非常感谢您的宝贵意见，我们会尽快回复您！"},
        {WM_UPLOADLOG_SUCCESS, false, "0", false, "非常感谢您的宝贵意见，我们会尽快回复您！"},
        {WM_UPLOADLOG_FAIL, true, "1", false, "我们会尽快处理并完善产品体验！"},
    };
    for (const auto& c : cases) {
        m_db.SetConfigValue("TIPS_END", c.tipsEnd);
        m_tip->SetTask(Task(c.automatic));
        // Puts back the uploading layout, which the result of the case before has replaced.
        m_tip->SetUploadState(0);
        m_tip->show();
        EXPECT_EQ(TextOf(*m_tip, "TipTitleStatic"), "正在上传日志...");
        EXPECT_TRUE(Shown(*m_tip, "SpeedValueStatic"));
        // Raised by hand, so that finding it false afterwards proves that the result message
        // cleared it.
        theApp.m_bUploadLogRunning = true;
        m_tip->OnUploadMessage(c.msg, nullptr);
        EXPECT_EQ(TextOf(*m_tip, "TipTitleStatic"), "谢谢您的热心反馈");
        EXPECT_EQ(TextOf(*m_tip, "TipDescStatic"), c.text);
        EXPECT_TRUE(Shown(*m_tip, "TipDescStatic"));
        EXPECT_FALSE(Shown(*m_tip, "SpeedValueStatic"));
        EXPECT_EQ(m_tip->isVisible(), c.shown) << c.msg << " " << c.tipsEnd;
        // The hide timer runs only for a tip that stayed up; a hidden one has nothing to wait for.
        EXPECT_EQ(m_tip->HideTimer().isActive(), c.shown);
        EXPECT_FALSE(theApp.m_bUploadLogRunning) << "the next report may start";
        EXPECT_FALSE(ArchiveThere()) << "the archive goes, whatever the result";
    }
}

// The enter and leave events the window system sends as the pointer crosses the tip's edge (the
// offscreen platform tracks no pointer of its own).
TEST_F(UploadTipTest, ThePointerOverTheTipShowsItsCloseButtonAndLeavingHidesIt)
{
    m_tip->SetTask(Task(false));
    m_tip->setGeometry(100, 100, 294, 86);
    m_tip->show();
    ASSERT_TRUE(apptest::WaitShown(*m_tip));
    EXPECT_FALSE(Shown(*m_tip, "TipCloseBtn"));
    // The three points are the same place in the tip, its window and the screen: (150, 40) plus
    // the tip's corner (100, 100) is (250, 140).
    QEnterEvent enter(QPointF(150, 40), QPointF(150, 40), QPointF(250, 140));
    QApplication::sendEvent(m_tip.get(), &enter);
    Pump();
    EXPECT_TRUE(Shown(*m_tip, "TipCloseBtn"));
    EXPECT_TRUE(m_tip->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_tip.get(), &leave);
    Pump();
    EXPECT_FALSE(m_tip->isVisible()) << "the pointer left: the tip goes at once";
    EXPECT_FALSE(Shown(*m_tip, "TipCloseBtn"));
}

TEST_F(UploadTipTest, ShowsTheUploadInProgress)
{
    m_tip->SetTask(Task(false));
    m_tip->OnUploadMessage(WM_UPLOADLOG_START, m_transfer);
    // Without the timer the texts stand still while the picture is taken.
    m_tip->ProgressTimer().stop();
    for (int second = 0; second < 3; ++second)
        Second();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Puts the tip in the lower right corner, wholly on the screen: 294 wide from right - 296, its
    // last column is right - 3, and its last row is bottom - 1.
    m_tip->setGeometry(work.right() - 296, work.bottom() - 86, 294, 86);
    m_tip->show();
    KeepShot(*m_tip);
    EXPECT_EQ(TextOf(*m_tip, "TipTitleStatic"), "正在上传日志...");
}

TEST(UploadLogTaskId, ComesFromTheReplyOrItsAddress)
{
    const std::string id = "0123456789abcdefABCDEF01";
    // An id in the reply wins over the address. In the address the later of two taskID entries
    // counts, "XYZ" behind the 24-character id is dropped, and a shorter id ends at the next "&"
    // or at the end of the address. With no id anywhere the result is empty.
    const struct
    {
        const char* taskId;
        std::string url;
        std::string expected;
    } cases[] = {
        {"own", "https://h/up?fileId=1&taskID=" + id, "own"},
        {"", "https://h/up?fileId=1&taskID=" + id, id},
        {"", "https://h/up?taskID=x&fileId=1&taskID=" + id + "XYZ", id},
        {"", "https://h/up?fileId=1&taskID=abc&x=1", "abc"},
        {"", "https://h/up?fileId=1&taskID=short", "short"},
        {"", "https://h/up?fileId=1&taskID=", ""},
        {"", "https://h/up?fileId=1", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        tagUploadLogRequestRet reply;
        reply.taskId = c.taskId;
        reply.url = c.url;
        EXPECT_EQ(UploadLogTaskId(reply), c.expected) << c.url;
    }
}

TEST(OutlookDownloadWindow, FormatsSizesSpeedsAndTheBar)
{
    QtApp();
    ASSERT_TRUE(apptest::OpenTestSkin());
    COutlookDownloadDlg dlg;
    ASSERT_TRUE(dlg.Create(false));
    dlg.SetFileInfo("qz_outlook.zip", "N/A", 500000);
    // Before any progress the done part is a bare zero in the unit of the total: 500000 / 1048576
    // = 0.48 MB. Once SetPercent runs, the same total is written as 500000 / 1024 = 488.28 KB.
    EXPECT_EQ(TextOf(dlg, "AlreadyloadStatic"), "0.0MB/0.48MB");
    EXPECT_EQ(TextOf(dlg, "FileNameStatic"), "qz_outlook.zip");
    EXPECT_EQ(TextOf(dlg, "VersionStatic"), "N/A");
    dlg.SetPercent(0.5);
    EXPECT_EQ(TextOf(dlg, "AlreadyloadStatic"), "244.14KB/488.28KB");
    auto* bar = dlg.findChild<QProgressBar*>("DownloadProgress");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 50);
    dlg.SetPercent(0.02);
    // Two per cent would hardly be seen, so the bar is held at 4 or more.
    EXPECT_EQ(bar->value(), 4);
    dlg.SetFileInfo("small.zip", "N/A", 1000);
    EXPECT_EQ(TextOf(dlg, "AlreadyloadStatic"), "0.0KB/0.98KB");
    // The LL suffix keeps the shift in 64 bits; 3 GiB does not fit a 32-bit int, and the dialog
    // must carry the size whole.
    dlg.SetFileInfo("big.zip", "N/A", 3LL << 30);
    dlg.SetPercent(0.5);
    EXPECT_EQ(TextOf(dlg, "AlreadyloadStatic"), "1.50GB/3.00GB");

    // The step to the next unit comes a little after 1024: 1034 is still shown in bytes, while
    // 1100 / 1024 = 1.07 is in KB.
    const struct
    {
        double speed;
        const char* text;
    } speeds[] = {{1034, "1034.00B/S"}, {1100, "1.07KB/S"}, {0, "0.00B/S"},
                  {5.0 * 1024 * 1024, "5.00MB/S"}, {2.0 * 1024 * 1024 * 1024, "2.00GB/S"}};
    for (const auto& s : speeds) {
        dlg.SetSpeed(s.speed);
        EXPECT_EQ(TextOf(dlg, "SpeedStatic"), s.text) << s.speed;
    }
    // The query is left out of the search for the last slash, or "/y" would supply the name. An
    // address ending in a slash gives an empty name, and one with no slash falls back to the fixed
    // name.
    EXPECT_EQ(COutlookDownloadDlg::FileNameOf("https://h/a/qz_outlook.zip?x=/y"), "qz_outlook.zip");
    EXPECT_EQ(COutlookDownloadDlg::FileNameOf("https://h/a/"), "");
    EXPECT_EQ(COutlookDownloadDlg::FileNameOf("nothing"), "qz_outlook.zip");
    FreeSkin();
}

TEST(OutlookDownloadWindow, ShowsTheLoadingStateThenTheProgress)
{
    QtApp();
    ASSERT_TRUE(apptest::OpenTestSkin());
    {
        // The inner block destroys the dialog before FreeSkin() runs.
        COutlookDownloadDlg dlg;
        ASSERT_TRUE(dlg.Create(false));
        dlg.show();
        EXPECT_TRUE(Shown(dlg, "LoadingStatic"));
        EXPECT_FALSE(Shown(dlg, "UPgradeForm"));
        // The total comes before the done bytes. 125000 / 1024 = 122.07 KB, and the first report's
        // bytes also serve as its speed, as if they had come in one second.
        dlg.OnDownloadProgress({"qz_outlook.zip", "N/A", 500000, 125000});
        EXPECT_FALSE(Shown(dlg, "LoadingStatic"));
        EXPECT_TRUE(Shown(dlg, "UPgradeForm"));
        EXPECT_EQ(TextOf(dlg, "AlreadyloadStatic"), "122.07KB/488.28KB");
        EXPECT_EQ(TextOf(dlg, "SpeedStatic"), "122.07KB/S");
        KeepShot(dlg);
        Click(dlg, "CancelDownload");
        EXPECT_FALSE(dlg.isVisible());
    }
    FreeSkin();
}
