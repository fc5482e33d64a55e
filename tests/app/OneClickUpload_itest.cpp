// The one-file upload window against the local cloud, as Explorer's menu (caller 0) and another window
// (caller 6) open it: a file goes up whole with the finished text, identical content goes up without a
// body; a transfer cut halfway resumes to the same content, one cut every time ends in the failure
// text with the server's task deleted; files that cannot go up are refused before any request; the
// overwrite question declined and a stop mid-transfer leave no task on the server. With TANSY_SCREENSHOT
// set (app_oneclickupload_screenshot runs it so under Xvfb) the finished window is kept as a picture.
#include "support/UploadCloud.h"
#include "support/WindowShot.h"

#include "app/OneClickUploadDlg.h"
#include "app/Tansy.h"
#include "platform/core/TextCodec.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using apptest::ModalAnswer;
using apptest::SettleUntil;

namespace {

// Runs the one-file upload window against a local cloud and checks its texts, boxes and messages
// together with the files, body bytes and tasks the cloud ends up with. The fixture opens the
// window through theApp and returns a QPointer; waits on the finished text, or on that pointer
// turning null, let the upload move on. A successful upload by caller 0 keeps its window until it
// is closed, while refused, failed and declined ones go by themselves. Faults, request watching
// and box answers are set up before the upload they are meant for.
constexpr size_t kMiB = 1 << 20;

class OneClickUploadTest : public apptest::UploadCloudTest
{
protected:
    // Opens the window for the file as the menu's upload does; the tick is short for the test.
    QPointer<COneClickUploadDlg> Upload(const std::string& path, int mode = 0, QWidget* notify = nullptr)
    {
        // A fatal gtest assertion can stand only in a function returning void, so a null window is
        // recorded with EXPECT and handed on as a null QPointer.
        COneClickUploadDlg* window = theApp.BeginOneClickUpload(path, mode, m_folderId, "Up\\", notify);
        EXPECT_NE(window, nullptr);
        if (window)
            window->SetProgressInterval(20);
        return window;
    }
    // The folder the share flows upload into.
    void MakeShareFolder()
    {
        // The id is fixed so that the tests can look up the uploaded file under the same literal.
        // A failing ASSERT here leaves only this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        Json::Value request;
        request["account"] = Account();
        request["names"].append("本地分享内容");
        request["fixed_id"] = "00019700101000000069";
        ASSERT_EQ(Control("/localcloud/control/catalogs", request)["result"].asInt(), 0);
    }
    static QString Text(QWidget* window, const char* name)
    {
        // A window that is already gone or a label that is not there gives an empty string, so
        // waits and box callbacks can ask at any moment.
        auto* label = window ? window->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QString();
    }
    static bool Finished(QWidget* window)
    {
        // True only while the window still exists, since a null window has no text to match. An
        // upload that fails and closes its window therefore never counts as finished.
        return window && Text(window, "UPloadStateStatic") == QStringLiteral("已完成");
    }
    static void Click(QWidget* window, const char* name)
    {
        // The button must exist, as the result of findChild is used unchecked. click() runs the
        // button's handlers before it returns, but the window may go only later, so callers wait
        // for that.
        window->findChild<QAbstractButton*>(name)->click();
    }
    static QString BoxText(QDialog& box)
    {
        // The text is read as a property, so the lookup needs no knowledge of the widget's own
        // class, only that it has a text property.
        return box.findChild<QWidget*>("TipIconAndContentBtn")->property("text").toString();
    }
};

// Both files hold the same bytes under different names. The first must be complete in the cloud
// before the second starts, because only content the cloud already has can go up without a body.
TEST_F(OneClickUploadTest, OneMegabyteGoesUpThenIdenticalContentWithoutABody)
{
    const std::string content = testsupport::RandomBytes(kMiB, 11);
    testsupport::WriteFile(m_dir.File("one.bin"), content);
    testsupport::WriteFile(m_dir.File("copy.bin"), content);

    QPointer<COneClickUploadDlg> window = Upload(m_dir.File("one.bin"));
    EXPECT_TRUE(window->isVisible()) << "Explorer's caller sees the window";
    ASSERT_TRUE(SettleUntil([&] { return Finished(window); }));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("上传完成"));
    // The size is shown in megabytes with two decimals: 1048576 / 1024 / 1024 = 1.00.
    EXPECT_EQ(Text(window, "UPloadFolderNameStatic"), QStringLiteral("one.bin(1.00MB)"));
    EXPECT_EQ(Text(window, "UPloadPathStatic"), QStringLiteral("上传到：Up"));
    EXPECT_EQ(window->findChild<QProgressBar*>("UploadProgressBar")->value(), 100);
    EXPECT_TRUE(window->findChild<QWidget*>("OKBtn")->isVisible());
    EXPECT_FALSE(window->findChild<QWidget*>("CancelBtn")->isVisible());
    const Json::Value file = CloudFile("one.bin", m_folderId);
    ASSERT_EQ(file["result"].asInt(), 0);
    EXPECT_EQ(file["digest"].asString(), testsupport::Md5OfFile(m_dir.File("one.bin")));
    EXPECT_EQ(file["size"].asInt64(), static_cast<int64_t>(kMiB));
    EXPECT_EQ(window->ContentId(), file["content_id"].asString());
    // The window stays until the user closes it.
    Click(window, "OKBtn");
    // The pointer must be null before it is used again for the second upload; otherwise the old
    // window could answer for the new one.
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));

    window = Upload(m_dir.File("copy.bin"));
    ASSERT_TRUE(SettleUntil([&] { return Finished(window); }));
    EXPECT_EQ(CloudFile("copy.bin", m_folderId)["digest"].asString(), file["digest"].asString());
    // The first file's count is read again after the second upload: it is still one whole body of
    // 1048576 bytes, so the second upload added nothing under either name.
    EXPECT_EQ(BodyBytes("one.bin"), static_cast<int64_t>(kMiB));
    EXPECT_EQ(BodyBytes("copy.bin"), 0) << "the cloud held the content: no body byte goes";
    window->close();
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
}

TEST_F(OneClickUploadTest, TheFinishedWindowShowsItsNamedControlsInPlace)
{
    testsupport::WriteFile(m_dir.File("报告 2026.pdf"), testsupport::RandomBytes(300000, 12));
    QPointer<COneClickUploadDlg> window = Upload(m_dir.File("报告 2026.pdf"));
    ASSERT_TRUE(SettleUntil([&] { return Finished(window); }));
    ASSERT_TRUE(apptest::WaitShown(*window));
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*window)), 4u) << "the window is blank";
    const QRect all(QPoint(0, 0), window->size());
    const char* const names[] = {"CaptionStatic",
                                 "FileLogo",
                                 "UPloadFolderNameStatic",
                                 "UPloadPathStatic",
                                 "UploadProgressBar",
                                 "UPloadStateStatic",
                                 "OKBtn",
                                 "CloseBtn"};
    QRect at[8];
    // Each control must lie wholly inside the window and be visible. The index in at[] is the
    // index in names[], and the comparisons below rely on that order; CloseBtn, the last one, is
    // checked only in this loop.
    for (int i = 0; i < 8; ++i) {
        at[i] = apptest::PlacedIn(*window, names[i]);
        EXPECT_TRUE(all.contains(at[i])) << names[i];
        EXPECT_TRUE(window->findChild<QWidget*>(names[i])->isVisible()) << names[i];
    }
    EXPECT_LT(at[0].bottom(), at[1].top()) << "the icon lies below the caption";
    EXPECT_LT(at[1].right(), at[2].left()) << "the name stands right of the icon";
    EXPECT_LT(at[2].bottom(), at[3].top()) << "the target lies below the name";
    EXPECT_LT(at[3].bottom(), at[4].top()) << "the bar lies below the target";
    EXPECT_LT(at[4].bottom(), at[5].top()) << "the state lies below the bar";
    // The state text and OK share one row, so their tops must be equal, and only their
    // left-to-right order is compared after that.
    EXPECT_EQ(at[5].top(), at[6].top());
    EXPECT_LT(at[5].right(), at[6].left()) << "OK stands right of the state";
    EXPECT_FALSE(window->findChild<QLabel*>("FileLogo")->pixmap().isNull()) << "the file's icon is shown";
    window->close();
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
}

TEST_F(OneClickUploadTest, TransferCutHalfwayResumesToTheSameContent)
{
    testsupport::WriteFile(m_dir.File("half.bin"), testsupport::RandomBytes(kMiB, 5));
    // The connection breaks after 524288 of the 1048576 body bytes. The fault is planted before
    // the window opens, so it is the first transfer that is cut.
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/uploadFileServlet",
                               .action = "cut-request",
                               .bytes = static_cast<long long>(kMiB / 2)}));
    QPointer<COneClickUploadDlg> window = Upload(m_dir.File("half.bin"));
    ASSERT_TRUE(SettleUntil([&] { return Finished(window); }));
    const Json::Value file = CloudFile("half.bin", m_folderId);
    ASSERT_EQ(file["result"].asInt(), 0);
    EXPECT_EQ(file["digest"].asString(), testsupport::Md5OfFile(m_dir.File("half.bin")));
    int parts = 0;
    const int64_t sent = BodyBytes("half.bin", &parts);
    // Two bodies arrive, 524288 bytes each. The sum equals the file's length only if the second
    // starts where the first was cut; a restart from zero would give 1572864.
    EXPECT_EQ(parts, 2);
    EXPECT_EQ(sent, static_cast<int64_t>(kMiB)) << "the resumption sent only the half the cloud lacked";
    EXPECT_EQ(PendingTasks(), 0u);
    window->close();
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
}

TEST_F(OneClickUploadTest, AReplyLostAfterTheWholeBodyEndsInSuccessWithoutAResume)
{
    // The cloud takes the whole file, then the connection goes before its answer: the transfer fails
    // here, the server's task says the file is whole, and nothing goes again.
    testsupport::WriteFile(m_dir.File("whole.bin"), testsupport::RandomBytes(kMiB, 7));
    // Unlike the cuts of the other tests, this one lets the body through and takes only the
    // answer, so the client cannot tell from the transfer itself that the file has arrived.
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/uploadFileServlet", .action = "cut", .bytes = 0}));
    QPointer<COneClickUploadDlg> window = Upload(m_dir.File("whole.bin"));
    ASSERT_TRUE(SettleUntil([&] { return Finished(window); }));
    EXPECT_EQ(CloudFile("whole.bin", m_folderId)["digest"].asString(),
              testsupport::Md5OfFile(m_dir.File("whole.bin")));
    int parts = 0;
    EXPECT_EQ(BodyBytes("whole.bin", &parts), static_cast<int64_t>(kMiB));
    EXPECT_EQ(parts, 1) << "no resume";
    EXPECT_EQ(PendingTasks(), 0u);
    window->close();
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
}

TEST_F(OneClickUploadTest, EveryTransferCutEndsInTheFailureTextAndTheTaskIsDeleted)
{
    testsupport::WriteFile(m_dir.File("cut.bin"), testsupport::RandomBytes(kMiB, 6));
    // With a count of 0 the fault does not wear off but hits every transfer. Sixteen transfers of
    // 1000 bytes bring at most 16000 of the 1048576 bytes, so resuming cannot complete the file by
    // small steps.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = 1000, .count = 0}));
    QString boxText;
    QString stateText;
    QPointer<COneClickUploadDlg> window;
    // The answer must be in place before the upload starts, as the box waits for a button. It is
    // declared after the variables its callback refers to, so it is destroyed before them. The
    // state text is taken inside the callback because the window is gone once the box is answered.
    ModalAnswer answer("OKBtn", [&](QDialog& box) {
        boxText = BoxText(box);
        stateText = Text(window, "UPloadStateStatic");
    });
    window = Upload(m_dir.File("cut.bin"));
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    EXPECT_EQ(boxText, QStringLiteral("上传文件失败，请稍后重试！"));
    EXPECT_EQ(stateText, QStringLiteral("上传失败"));
    int parts = 0;
    BodyBytes("cut.bin", &parts);
    // The limit counts resumptions and not transfers, so the first transfer is added: 1 + 15 = 16
    // bodies.
    EXPECT_EQ(parts, 1 + COneClickUploadDlg::kMaxResumes) << "the first transfer and 15 resumptions";
    EXPECT_TRUE(SettleUntil([&] { return PendingTasks() == 0; })) << "the server's task is deleted";
    EXPECT_NE(CloudFile("cut.bin", m_folderId)["result"].asInt(), 0);
}

TEST_F(OneClickUploadTest, FilesThatCannotGoUpAreRefusedBeforeAnyRequest)
{
    testsupport::WriteFile(m_dir.File("empty.bin"), "");
    // ftruncate sets the length without writing data, so the file takes almost no disk space. Its
    // length of 4294967295 is one byte less than 4 GiB (4294967296) and is already refused, which
    // puts the limit just below the round number.
    const std::string sparse = m_dir.File("sparse.bin");
    {
        const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 4294967295LL), 0);
        ::close(fd);
    }
    testsupport::WriteFile(m_dir.File("held.bin"), "held by another program");
    // Another program's exclusive lock (a lock of its own open file, as another process holds it).
    const int holder = ::open(m_dir.File("held.bin").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // The lock belongs to this open file and lasts until the descriptor is closed at the end of
    // the test, so it covers both uploads of held.bin.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    struct
    {
        const char* name;
        const char* text;
        unsigned message;
    } const cases[] = {
        {"empty.bin", "上传异常，Brindle暂不支持大小为0kb的文件上传", COneClickUploadDlg::kEmptyFileMsg},
        {"sparse.bin", "上传异常，Brindle暂不支持大小超过4G的文件上传", COneClickUploadDlg::kTooLargeMsg},
        {"held.bin", "文件被其它程序占用，关闭任何可能使用这个文件的程序，请稍后重试！",
         COneClickUploadDlg::kInUseMsg},
    };
    // Watching starts before the first refusal and is read after the last, so one count of 0
    // covers all three files with both callers.
    WatchRequests();
    // Each file is offered twice: caller 0 is told the reason in a box, while a calling window
    // gets a message code and sees no window. The size is taken beforehand to show that the
    // refusal leaves the file's length alone.
    for (const auto& c : cases) {
        const std::string path = m_dir.File(c.name);
        const long long size = testsupport::SizeOf(path);
        QString text;
        {
            ModalAnswer answer("OKBtn", [&](QDialog& box) { text = BoxText(box); });
            QPointer<COneClickUploadDlg> window = Upload(path);
            ASSERT_TRUE(SettleUntil([&] { return window.isNull(); })) << c.name;
        }
        EXPECT_EQ(text.toStdString(), c.text) << c.name;

        apptest::MessageRecorder notify;
        QPointer<COneClickUploadDlg> hidden = Upload(path, COneClickUploadDlg::kCallerWindow, &notify);
        EXPECT_FALSE(hidden->isVisible()) << "a window's caller sees no upload window";
        ASSERT_TRUE(SettleUntil([&] { return hidden.isNull(); })) << c.name;
        // A message may still be queued when the window goes, so pending events are run before the
        // recorder is read.
        apptest::Pump();
        // The whole list is compared, so a second message or a wrong one fails the test as well as
        // a missing one.
        EXPECT_EQ(notify.messages, std::vector<unsigned>{c.message}) << c.name;
        EXPECT_EQ(testsupport::SizeOf(path), size) << c.name << ": the file is left as it was";
    }
    EXPECT_EQ(WatchedRequests(), 0) << "no request reached the cloud";
    ::close(holder);
}

TEST_F(OneClickUploadTest, WindowCallerGetsTheContentIdOnce)
{
    testsupport::WriteFile(m_dir.File("for-window.txt"), "a file another window wants up");
    ASSERT_NO_FATAL_FAILURE(MakeShareFolder());
    apptest::MessageRecorder notify;
    QPointer<COneClickUploadDlg> window =
        Upload(m_dir.File("for-window.txt"), COneClickUploadDlg::kCallerWindow, &notify);
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    apptest::Pump();
    // Comparing the whole list proves that the message came exactly once, even after the window
    // was gone and the queue was run.
    EXPECT_EQ(notify.messages, std::vector<unsigned>{COneClickUploadDlg::kUploadDoneMsg});
    // The caller's uploads go into the share folder.
    const Json::Value file = CloudFile("for-window.txt", "00019700101000000069");
    ASSERT_EQ(file["result"].asInt(), 0);
    // The recorder holds the id as UTF-16 and the cloud's answer is UTF-8, so the latter is
    // converted before they are compared.
    EXPECT_EQ(notify.contentId, plat::TextCodec::Utf8ToUtf16(file["content_id"].asString()));
}

TEST_F(OneClickUploadTest, ShareCallerSharesTheUploadedFileWithTheInvitation)
{
    ASSERT_NO_FATAL_FAILURE(MakeShareFolder());
    ASSERT_TRUE(m_cloud.AddAccount("13900000077", "other-pw"));
    testsupport::WriteFile(m_dir.File("to-share.txt"), "shared after the upload");
    // The invitation lies in theApp and not in the window, so it must be filled before the upload
    // starts. It is emptied first to drop what an earlier use left, and again at the end so that
    // later tests do not find it.
    theApp.m_shareInvite = {};
    theApp.m_shareInvite.sharer = Account();
    theApp.m_shareInvite.shareeInfoList = {{"13900000077", "1", "", "", "1"}};
    theApp.m_shareInvite.sharingRscList = {{"", "1", ""}};
    theApp.m_shareInvite.ntfType = "0";
    QPointer<COneClickUploadDlg> window =
        Upload(m_dir.File("to-share.txt"), COneClickUploadDlg::kCallerShare);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    // The upload is checked in the share folder and not in m_folderId, although Upload() passes
    // the latter: this caller, like the calling window, has its files put there.
    ASSERT_EQ(CloudFile("to-share.txt", "00019700101000000069")["result"].asInt(), 0);
    tagGetShareListReq sent;
    sent.account = Account();
    sent.sndRcv = "0";
    tagGetShareListRsp shares;
    ASSERT_EQ(GetShareList(sent, shares, nullptr, nullptr), 0);
    // The count comes back as text, so it is compared with "1" and not with a number. A share sent
    // twice would show here even though the file itself is in the cloud once.
    EXPECT_EQ(shares.totalNums, "1") << "the file is shared once";
    theApp.m_shareInvite = {};
}

TEST_F(OneClickUploadTest, DecliningTheOverwriteLeavesTheCloudFileAndNoTask)
{
    testsupport::WriteFile(m_dir.File("same.txt"), "first");
    QPointer<COneClickUploadDlg> window = Upload(m_dir.File("same.txt"));
    ASSERT_TRUE(SettleUntil([&] { return Finished(window); }));
    window->close();
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    const std::string first = CloudFile("same.txt", m_folderId)["digest"].asString();

    // The new content differs in text and in length, so its digest differs too, and the digest
    // comparison below would notice if the cloud file had been replaced.
    testsupport::WriteFile(m_dir.File("same.txt"), "second, longer");
    QString question;
    // The answer is created only now because the first upload asks nothing. Pressing CancelBtn
    // declines the overwrite, and the window then closes without a click of its own.
    ModalAnswer answer("CancelBtn", [&](QDialog& box) { question = BoxText(box); });
    window = Upload(m_dir.File("same.txt"));
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    EXPECT_EQ(question, QStringLiteral("是否覆盖原来的同名文件？"));
    EXPECT_EQ(CloudFile("same.txt", m_folderId)["digest"].asString(), first);
    EXPECT_TRUE(SettleUntil([&] { return PendingTasks() == 0; })) << "the declined task is deleted";
}

TEST_F(OneClickUploadTest, StopMidTransferDeletesTheServerTask)
{
    testsupport::WriteFile(m_dir.File("stop.bin"), testsupport::RandomBytes(32 * kMiB, 9));
    // The transfer stalls after 1 MiB for a while, then breaks.
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/uploadFileServlet",
                               .action = "cut-request",
                               .bytes = static_cast<long long>(kMiB),
                               .ms = 5000}));
    QPointer<COneClickUploadDlg> window = Upload(m_dir.File("stop.bin"));
    // The stop must fall into a running transfer: the visible bar shows that the window has
    // reached that stage, and the pending task shows that the server has something to delete. The
    // stall after 1 of 32 MiB keeps both true long enough to click.
    ASSERT_TRUE(SettleUntil([&] {
        return window && window->findChild<QProgressBar*>("UploadProgressBar")->isVisible() &&
               PendingTasks() == 1;
    }));
    Click(window, "CancelBtn");
    // A window that is already gone counts as hidden, since the stop may finish between two looks
    // at it.
    EXPECT_TRUE(SettleUntil([&] { return window.isNull() || !window->isVisible(); }))
        << "the stopping window is hidden";
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    // The task's removal is waited for and not read once, because the window's end does not prove
    // that the server has already dropped the task.
    EXPECT_TRUE(SettleUntil([&] { return PendingTasks() == 0; }));
    EXPECT_NE(CloudFile("stop.bin", m_folderId)["result"].asInt(), 0);
}

} // namespace

// The upload is finished first, and the texts are then set by hand through SetProgress, so they do
// not depend on the speed of a real transfer. The arguments are the seconds left, the part done
// from 0 to 1, and the kilobytes per second.
TEST_F(OneClickUploadTest, ProgressTextsSwitchToMegabytesAt1036AndTellAnUnknownTime)
{
    testsupport::WriteFile(m_dir.File("texts.bin"), testsupport::RandomBytes(1000, 21));
    QPointer<COneClickUploadDlg> window = Upload(m_dir.File("texts.bin"));
    ASSERT_TRUE(SettleUntil([&] { return Finished(window); }));
    // The unit changes at 1036 and not at 1024, so 1035 stays in KB while 1036 / 1024 gives 1.01
    // MB. Hours are not wrapped into days: 90061 s = 25 * 3600 + 60 + 1 reads 25:01:01. Zero
    // seconds means an unknown time unless the part done is 1. The bar drops the fraction of a
    // percent, so 0.999 gives 99 and 100 is kept for the end.
    const struct
    {
        int seconds;
        float fraction;
        float kilobytes;
        const char* speed;
        const char* left;
        int bar;
    } cases[] = {
        {10, 0.5f, 1035.0f, "速度  1035.00KB/S", "剩余时间  00:00:10", 50},
        {10, 0.5f, 1036.0f, "速度  1.01MB/S", "剩余时间  00:00:10", 50},
        {3725, 0.25f, 0.5f, "速度  0.50KB/S", "剩余时间  01:02:05", 25},
        {0, 0.0f, 0.0f, "速度  0.00KB/S", "剩余时间  未知", 0},       // a total of 0: nothing known
        {0, 0.999f, 0.0f, "速度  0.00KB/S", "剩余时间  未知", 99},    // no byte moved this tick
        {0, 1.0f, 0.0f, "速度  0.00KB/S", "剩余时间  00:00:00", 100}, // all done
        {90061, 0.1f, 2048.0f, "速度  2.00MB/S", "剩余时间  25:01:01", 10},
    };
    for (const auto& c : cases) {
        window->SetProgress(c.seconds, c.fraction, c.kilobytes);
        EXPECT_EQ(Text(window, "UploadSpeedStatic"), QString::fromUtf8(c.speed)) << c.kilobytes;
        EXPECT_EQ(Text(window, "RemaindTimeStatic"), QString::fromUtf8(c.left)) << c.seconds;
        EXPECT_EQ(window->findChild<QProgressBar*>("UploadProgressBar")->value(), c.bar) << c.fraction;
    }
    window->close();
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
}
