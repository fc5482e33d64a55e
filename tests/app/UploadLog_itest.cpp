// The log upload and the plug-in download against a local cloud, as the program runs them: the report
// worker packs the account's folders (Documents of the test's home), announces the archive to the
// report server, uploads it and sends the feedback record, whose stored form the cloud's control route
// shows; the plug-in window downloads the package the cloud serves under /addin/package/ and unpacks it.
// Failures (a refused or stalled upload, a package that is not the configured one, an address that is
// not https) are checked for what they must not do: send feedback, unpack, show a box after a cancel.
#include "support/DialogCloud.h"
#include "support/LoginWindow.h"
#include "support/ModalAnswer.h"
#include "support/OverlayTree.h"
#include "support/TempDir.h"

#include "app/OutlookDownloadDlg.h"
#include "app/UploadLogTask.h"
#include "app/UploadLogWindows.h"
#include "app/UploadlogTrayTipDlg.h"
#include "app/ZipArchive.h"
#include "platform/core/Folders.h"
#include "support/Http.h"
#include "support/Json.h"
#include "support/ServerTestEnv.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using apptest::ModalAnswer;
using apptest::PumpUntil;

namespace {

// Gives the digest as 64 lower-case hex digits. Serve writes it to Config.ini as the expected
// digest of a package, and the foreign-package test uses it to get a digest that is well formed
// but belongs to other bytes.
std::string Sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    // Room for two digits and the terminating zero. The format pads, so a byte of value 10 gives
    // "0a" and the text keeps two digits per byte.
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(two, sizeof(two), "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// A zip archive whose entries have exactly these names (".." ones too, which ZipFolder never makes).
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& path)
{
    // Creates the archive afresh, so a file already at the path is replaced rather than added to.
    // The entry names below are stored as given, without any path clean-up, which is how "../x"
    // gets into a package.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the zip's central directory. The file must be read back only after this, or
    // the returned bytes would not be a complete archive.
    zipClose(zip, nullptr);
    return testsupport::ReadFile(path);
}

// Pumps the GUI thread's events, deferred deletions included, until the condition holds.
template <typename Condition> bool SettleUntil(Condition condition)
{
    // The condition is tested after the deferred deletions have been sent. Event processing
    // outside a running event loop can leave DeferredDelete events queued, so a window with
    // WA_DeleteOnClose would stay alive and a wait for its QPointer to turn null would not end.
    return PumpUntil([&] {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
    });
}

bool Exists(const std::string& path)
{
    std::error_code ignored;
    // Looks at the entry itself and does not follow a link, so a dangling symlink still counts as
    // something that was written. A path that cannot be examined gives false instead of an
    // exception.
    return fs::exists(fs::symlink_status(path, ignored));
}

// Each test starts from the same small tree: logs and dumps beside the account's folder, and in
// the account's folder one file for each packing rule the tests check. Reports run on a worker
// thread and reach process-wide state (environment, theApp, the wait limit), so what SetUp
// installs there has to be withdrawn in TearDown.
class UploadLogCloudTest : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        // Stops here if the base could not start the cloud, since the paths below are built from
        // the account it provides.
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        setenv("TANSY_SDK_CONFIG_DIR", servertest::ConfigDir().c_str(), 1);
        setenv("XDG_DATA_HOME", (servertest::Root() + "/data").c_str(), 1);
        // The source hands out a pointer to this fixture's own member, so TearDown has to withdraw
        // it before the fixture is destroyed.
        theApp.SetUIDatabaseSource([this]() -> IDatabase* { return &m_db; });
        m_db.SetConfigValue("TIPS_END", "1");
        // The flag belongs to the process-wide application object. Left set by an earlier test, it
        // would make the next start request look like a second one and be ignored.
        theApp.m_bUploadLogRunning = false;
        m_data = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy");
        m_reports = plat::Folders::Join(plat::Folders::DocumentsDir(), "bugReport");
        const std::string account = m_data + "/" + Account();
        for (const char* folder : {"/log", "/dump"})
            fs::create_directories(m_data + folder);
        fs::create_directories(account + "/DownloadFile");
        // These files are the probes for the packing rules: log, dump and notes.txt are expected
        // in every archive that is unpacked here, cache.db only in one the user asked for, and
        // contact_cache.ini and the DownloadFile folder are expected to be left out of the user's
        // report.
        testsupport::WriteFile(m_data + "/log/Tansy.log", "2026-12-17 sync stopped\n");
        testsupport::WriteFile(m_data + "/dump/Tansy.dmp", testsupport::RandomBytes(30000, 3));
        testsupport::WriteFile(account + "/notes.txt", "state\n");
        testsupport::WriteFile(account + "/cache.db", "SQLite format 3");
        testsupport::WriteFile(account + "/contact_cache.ini", "[c]\nname=张三\nphone=13900000000\n");
        testsupport::WriteFile(account + "/DownloadFile/movie.bin", testsupport::RandomBytes(5000, 4));
    }
    void TearDown() override
    {
        // The workers must have ended before the database source, the windows and the cloud are
        // taken away, because a running report may still use them.
        EXPECT_TRUE(SettleUntil([] { return RunningUploadLogThreads() == 0; }));
        // Undoes the 300 ms limit of the test for a transfer that never ends, also when that test
        // stopped early at a failed assertion.
        SetUploadWaitLimit(std::chrono::minutes(30));
        theApp.SetUIDatabaseSource(nullptr);
        theApp.SetUploadLogUi(nullptr);
        CTansyApp::SetWebOpener(nullptr);
        unsetenv("TANSY_SDK_CONFIG_DIR");
        DialogCloudTest::TearDown();
    }

    // The control route shows what the cloud has stored: "files" lists the uploaded archives and
    // "feedback" the records, so a test can check both sides of a report in one reply.
    Json::Value Feedback()
    {
        const testsupport::HttpReply reply = m_cloud.Control("GET", "/localcloud/control/feedback");
        EXPECT_EQ(reply.status, 200);
        return testsupport::ParseJson(reply.body);
    }

    // Runs one report to its result message; the messages the GUI got.
    std::vector<unsigned> Report(const std::shared_ptr<CUploadLogTask>& task)
    {
        // Shared with the callback because the task keeps the callback after this method returns.
        // A plain local vector would leave it with a dangling reference.
        auto messages = std::make_shared<std::vector<unsigned>>();
        task->notify = [messages](unsigned msg, const std::shared_ptr<tagTaskInfo>& transfer) {
            messages->push_back(msg);
            // The transfer info comes with the start message and with no other, so each message is
            // checked in both directions.
            EXPECT_EQ(msg == WM_UPLOADLOG_START, transfer != nullptr);
        };
        EXPECT_TRUE(StartUploadLogThread(task));
        // A start message does not end the wait; the first other message does. A report with logs
        // therefore returns start and result, and one that fails before its transfer returns the
        // result alone.
        EXPECT_TRUE(PumpUntil([&] {
            return !messages->empty() && messages->back() != WM_UPLOADLOG_START;
        }));
        return *messages;
    }

    std::shared_ptr<CUploadLogTask> Task(bool withLogs, bool automatic = false)
    {
        auto task = std::make_shared<CUploadLogTask>("用户反馈问题", "同步停在百分之九十，重启也不行。", withLogs,
                                                     automatic);
        // A placeholder, not a real file. A report with logs replaces it with the path of the
        // archive it packs, while a report without logs leaves it untouched, and the tests tell
        // the two apart by it.
        task->SetArchivePath(Account() + "....pc.zip");
        return task;
    }

    // The archive's entries, unpacked into a folder of their own.
    std::string Unpacked(const std::string& archive)
    {
        // Named after the archive, so the contents of two archives would not mix in the shared
        // temporary folder.
        const std::string into = m_unpack.Path() + "/" + fs::path(archive).stem().string();
        EXPECT_TRUE(UnzipFile(archive, into + "/"));
        return into;
    }

    apptest::FakeUIDatabase m_db;
    std::string m_data;
    std::string m_reports;
    testsupport::TempDir m_unpack;
};

} // namespace

TEST_F(UploadLogCloudTest, FeedbackWithLogsUploadsTheArchiveThenTheRecordNamingIt)
{
    const auto task = Task(true);
    EXPECT_EQ(Report(task), (std::vector<unsigned>{WM_UPLOADLOG_START, WM_UPLOADLOG_SUCCESS}));
    const std::string archive = task->ArchivePath();
    EXPECT_EQ(fs::path(archive).parent_path().string(), m_reports);
    const std::string name = fs::path(archive).filename().string();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // the archive's name begins with the account.
    EXPECT_EQ(name.rfind(Account(), 0), 0u) << name;
    // With an account of 11 characters, for example, the name has 11 + 14 + 6 = 31 characters.
    EXPECT_EQ(name.size(), Account().size() + 14 + 6) << name; // yyyyMMddhhmmss, "pc.zip"
    EXPECT_FALSE(Exists(m_reports + "/Tansy")) << "the copy folder goes after packing";

    const Json::Value stored = Feedback();
    // Fatal on purpose, because the lines below index the first element.
    ASSERT_EQ(stored["files"].size(), 1u);
    EXPECT_EQ(stored["files"][0]["name"].asString(), name);
    EXPECT_EQ(stored["files"][0]["md5"].asString(), testsupport::Md5OfFile(archive)) << "the blob is the archive";
    EXPECT_EQ(stored["files"][0]["received"].asInt64(), testsupport::SizeOf(archive));
    ASSERT_EQ(stored["feedback"].size(), 1u);
    const Json::Value& record = stored["feedback"][0];
    // This ties the two requests together: the record carries the id the cloud gave the uploaded
    // file, so the archive can be found from the feedback.
    EXPECT_EQ(record["fileId"].asString(), stored["files"][0]["file_id"].asString());
    // "0" marks a report the user wrote; the automatic report in the next test is stored with "1".
    EXPECT_EQ(record["contentType"].asString(), "0");
    EXPECT_EQ(record["title"].asString(), "用户反馈问题");
    EXPECT_EQ(record["content"].asString(), task->m_strContent);
    EXPECT_EQ(record["clientType"].asString(), "PC");
    EXPECT_EQ(record["product"].asString(), "brindle");
    EXPECT_EQ(record["os"].asString().rfind("Linux ", 0), 0u) << record["os"].asString();

    // Logs, dumps and the account's state go; downloads and the contacts' names and numbers stay home.
    const std::string into = Unpacked(archive);
    EXPECT_EQ(testsupport::ReadFile(into + "/log/Tansy.log"), "2026-12-17 sync stopped\n");
    EXPECT_TRUE(Exists(into + "/dump/Tansy.dmp"));
    EXPECT_TRUE(Exists(into + "/" + Account() + "/notes.txt"));
    EXPECT_TRUE(Exists(into + "/" + Account() + "/cache.db")) << "the user asked: the databases help";
    EXPECT_FALSE(Exists(into + "/" + Account() + "/contact_cache.ini"));
    EXPECT_FALSE(Exists(into + "/" + Account() + "/DownloadFile"));
}

// The same folders and the same route as the user's report; only the automatic flag differs. It
// changes the record's content type and keeps cache.db out of the archive, while notes.txt still
// goes.
TEST_F(UploadLogCloudTest, AnAutomaticReportSaysSoAndLeavesTheDatabasesOut)
{
    const auto task = Task(true, true);
    EXPECT_EQ(Report(task).back(), WM_UPLOADLOG_SUCCESS);
    const Json::Value stored = Feedback();
    ASSERT_EQ(stored["feedback"].size(), 1u);
    EXPECT_EQ(stored["feedback"][0]["contentType"].asString(), "1");
    const std::string into = Unpacked(task->ArchivePath());
    EXPECT_TRUE(Exists(into + "/" + Account() + "/notes.txt"));
    EXPECT_FALSE(Exists(into + "/" + Account() + "/cache.db"));
}

TEST_F(UploadLogCloudTest, FeedbackWithoutLogsSendsNoUploadRequestAndAnEmptyFileId)
{
    const auto task = Task(false);
    // No start message, because there is no transfer to announce. The result follows from the
    // feedback record alone.
    EXPECT_EQ(Report(task), (std::vector<unsigned>{WM_UPLOADLOG_SUCCESS}));
    EXPECT_EQ(task->ArchivePath(), Account() + "....pc.zip") << "the placeholder stays";
    const Json::Value stored = Feedback();
    EXPECT_EQ(stored["files"].size(), 0u);
    ASSERT_EQ(stored["feedback"].size(), 1u);
    EXPECT_EQ(stored["feedback"][0]["fileId"].asString(), "");
    EXPECT_FALSE(Exists(m_reports + "/Tansy"));
}

TEST_F(UploadLogCloudTest, ATransferThatFailsSendsNoFeedback)
{
    ASSERT_TRUE(m_cloud.Fault({.path = "/marketPlat/feedbackFileUpload", .action = "status", .status = 500, .count = 0}));
    // The fault hits the transfer and not the request that announces it, so the start message has
    // already gone out when the report fails.
    EXPECT_EQ(Report(Task(true)), (std::vector<unsigned>{WM_UPLOADLOG_START, WM_UPLOADLOG_FAIL}));
    EXPECT_EQ(Feedback()["feedback"].size(), 0u);
}

TEST_F(UploadLogCloudTest, ARefusedUploadRequestEndsBeforeAnyTransfer)
{
    // The unreadable reply is to the announcing request, one step earlier than in the test above.
    // No transfer begins, so the failure arrives without a start message.
    ASSERT_TRUE(m_cloud.Fault({.path = "/marketPlat/outerFeedbackFileUpload.action", .action = "garbage"}));
    EXPECT_EQ(Report(Task(true)), (std::vector<unsigned>{WM_UPLOADLOG_FAIL}));
    EXPECT_EQ(Feedback()["feedback"].size(), 0u);
}

TEST_F(UploadLogCloudTest, ATransferThatNeverEndsIsGivenUpAndTheNextReportRuns)
{
    // The limit must be well below the 4000 ms of the fault, so that it is the worker's own limit
    // that ends the wait and not the server.
    SetUploadWaitLimit(std::chrono::milliseconds(300));
    ASSERT_TRUE(m_cloud.Fault({.path = "/marketPlat/feedbackFileUpload", .action = "cut-request", .bytes = 10,
                               .ms = 4000}));
    EXPECT_EQ(Report(Task(true)), (std::vector<unsigned>{WM_UPLOADLOG_START, WM_UPLOADLOG_FAIL}));
    EXPECT_EQ(Feedback()["feedback"].size(), 0u);

    SetUploadWaitLimit(std::chrono::minutes(30));
    m_cloud.ClearFaults();
    // The second report shows that the abandoned transfer does not block later ones. The single
    // record counted below is this report's, since the first one sent none.
    EXPECT_EQ(Report(Task(true)).back(), WM_UPLOADLOG_SUCCESS);
    EXPECT_EQ(Feedback()["feedback"].size(), 1u);
}

TEST_F(UploadLogCloudTest, TheWindowsRunAReportAndTheTipThanksTheUser)
{
    // Here the report goes through the application and its windows instead of a hand-made task, so
    // the tip, the running flag and the clean-up after the upload are covered too.
    CUploadLogWindows windows;
    theApp.SetUploadLogUi(&windows);
    ASSERT_TRUE(theApp.StartUploadLogTask("用户反馈问题", "托盘图标一直是灰色的，无法同步。", 1, false));
    CUploadlogTrayTipDlg* tip = windows.Tip();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    // A second request while one runs starts nothing.
    theApp.StartUploadLogTask("用户反馈问题", "second", 1, false);
    // The last task still carries the first text, which proves that the "second" request did not
    // replace it.
    const auto first = windows.LastTask();
    EXPECT_EQ(first->m_strContent, "托盘图标一直是灰色的，无法同步。");
    EXPECT_TRUE(PumpUntil([] { return !theApp.m_bUploadLogRunning; }));
    EXPECT_EQ(tip->findChild<QLabel*>("TipTitleStatic")->text(), "谢谢您的热心反馈");
    EXPECT_EQ(tip->findChild<QLabel*>("TipDescStatic")->text(), "非常感谢您的宝贵意见，我们会尽快回复您！");
    EXPECT_TRUE(tip->HideTimer().isActive());
    // The tests that go through Report still read the archive after success. The deletion is
    // therefore seen only on this path, and the task must be kept in hand to know the archive's
    // path.
    EXPECT_FALSE(Exists(first->ArchivePath())) << "the uploaded archive is deleted";
    EXPECT_EQ(Feedback()["feedback"].size(), 1u);
}

namespace {

// The plug-in window against the cloud's package route; Config.ini beside sdkconfig.ini names it.
class OutlookDownloadCloudTest : public UploadLogCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UploadLogCloudTest::SetUp());
        // Random bytes hardly compress, so the zipped package stays near 500000 bytes and is no
        // trivial download.
        m_installer = testsupport::RandomBytes(500000, 9);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The configuration and package folders are not private to one test. A leftover Config.ini
        // would point later tests at this package, and a leftover installer would break the checks
        // that nothing was unpacked.
        fs::remove(servertest::ConfigDir() + "/Config.ini", ignored);
        fs::remove_all(COutlookDownloadDlg::PackageFolder(), ignored);
        UploadLogCloudTest::TearDown();
    }

    // Serves the package and points Config.ini at it, with the SHA-256 given (the package's own by default).
    void Serve(const std::string& package, const std::string& url, const std::string* sha = nullptr)
    {
        Json::Value in;
        in["name"] = "qz_outlook.zip";
        in["data"] = testsupport::Base64(package);
        // The package travels inside JSON, which holds text only, hence the Base64.
        ASSERT_EQ(m_cloud.Control("POST", "/localcloud/control/addin", testsupport::JsonText(in)).status, 200);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a window can read it.
        std::ofstream(servertest::ConfigDir() + "/Config.ini")
            << "[Tansy]\nOutLookDownLoadUrl=" << url << "\nOutLookDownLoadSha256="
            << (sha ? *sha : Sha256Hex(package)) << "\n";
    }
    // The last part must match the name Serve registers with the cloud.
    std::string PackageUrl() const { return m_cloud.HttpsUrl() + "/addin/package/qz_outlook.zip"; }

    // Opens the window as the tray does; it deletes itself when it closes.
    QPointer<COutlookDownloadDlg> Open()
    {
        // Nothing here owns the window: closing deletes it. The QPointer turns null at that
        // moment, and Gone waits for exactly this.
        auto* window = new COutlookDownloadDlg();
        window->setAttribute(Qt::WA_DeleteOnClose);
        EXPECT_TRUE(window->Create());
        window->show();
        return window;
    }
    bool Gone(const QPointer<COutlookDownloadDlg>& window)
    {
        return SettleUntil([&] { return window.isNull(); });
    }

    std::string m_installer;
    // Keeps the archives built by the tests apart from the package folder, so they cannot be
    // mistaken for a downloaded one.
    testsupport::TempDir m_zips;
};

} // namespace

TEST_F(OutlookDownloadCloudTest, DownloadsAndUnpacksThePackageAndRunsNothing)
{
    const std::string package = ZipOf({{"qz_outlook.exe", m_installer}, {"../x", "outside"}}, m_zips.Path() + "/p.zip");
    Serve(package, PackageUrl());
    // Set up before the window opens. If a failure box did appear, it would be answered instead of
    // blocking the test, and Answered would report it.
    ModalAnswer noBox("CancelBtn");
    auto window = Open();
    ASSERT_TRUE(Gone(window));
    EXPECT_FALSE(noBox.Answered()) << "no failure box";
    const std::string folder = COutlookDownloadDlg::PackageFolder();
    EXPECT_EQ(testsupport::ReadFile(folder + "/qz_outlook.exe"), m_installer);
    EXPECT_FALSE(Exists(folder + "/../x")) << "an entry outside the folder writes nothing";
    EXPECT_FALSE(Exists(folder + "/x"));
    const Json::Value requests =
        testsupport::ParseJson(m_cloud.Control("GET", "/localcloud/control/addin/requests").body)["requests"];
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"].asString(), "GET");
}

TEST_F(OutlookDownloadCloudTest, IgnoredRangesAndGzipRepliesGiveTheSamePackage)
{
    const std::string package = ZipOf({{"qz_outlook.exe", m_installer}}, m_zips.Path() + "/p.zip");
    for (const char* action : {"ignore-range", "gzip"}) {
        Serve(package, PackageUrl());
        ASSERT_TRUE(m_cloud.Fault({.path = "/addin/package/*", .action = action, .count = 0}));
        std::error_code ignored;
        // Removes what the previous pass unpacked. Otherwise the second pass could find the first
        // pass's installer and succeed without a download of its own.
        fs::remove_all(COutlookDownloadDlg::PackageFolder(), ignored);
        ModalAnswer noBox("CancelBtn");
        ASSERT_TRUE(Gone(Open())) << action;
        EXPECT_FALSE(noBox.Answered()) << action;
        EXPECT_EQ(testsupport::ReadFile(COutlookDownloadDlg::PackageFolder() + "/qz_outlook.exe"), m_installer)
            << action;
        m_cloud.ClearFaults();
    }
}

TEST_F(OutlookDownloadCloudTest, AForeignPackageIsNotUnpackedAndTheUserIsOffered)
{
    const std::string package = ZipOf({{"qz_outlook.exe", m_installer}}, m_zips.Path() + "/p.zip");
    const std::string other = Sha256Hex("another package");
    Serve(package, PackageUrl(), &other);
    std::vector<std::string> opened;
    // Records the address instead of starting a browser. The callback refers to a local of this
    // test, so TearDown must take it out again.
    CTansyApp::SetWebOpener([&](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        return true;
    });
    QString text;
    // The text is copied while the box is up, because the box and its controls cannot be relied on
    // after it has been answered.
    ModalAnswer answer("OKBtn", [&](QDialog& box) {
        if (auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn"))
            text = content->text();
    });
    ASSERT_TRUE(Gone(Open()));
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(text, "通讯录outlook插件下载失败，是否手动下载安装？");
    EXPECT_EQ(opened, std::vector<std::string>{PackageUrl()});
    EXPECT_FALSE(Exists(COutlookDownloadDlg::PackageFolder() + "/qz_outlook.exe"));
    EXPECT_FALSE(Exists(COutlookDownloadDlg::PackageFolder() + "/qz_outlook.zip"));
}

TEST_F(OutlookDownloadCloudTest, AnAddressThatIsNotHttpsFailsAtOnce)
{
    const std::string package = ZipOf({{"qz_outlook.exe", m_installer}}, m_zips.Path() + "/p.zip");
    // The same cloud, the right package and the right digest: only the scheme is unacceptable, so
    // nothing else can explain the failure. The empty request list below shows that the address
    // was refused before anything was sent.
    Serve(package, m_cloud.HttpUrl() + "/addin/package/qz_outlook.zip");
    ModalAnswer answer("CancelBtn");
    ASSERT_TRUE(Gone(Open()));
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(testsupport::ParseJson(m_cloud.Control("GET", "/localcloud/control/addin/requests").body)["requests"]
                    .empty());
}

TEST_F(OutlookDownloadCloudTest, CancelDuringTheDownloadShowsNoBox)
{
    const std::string package = ZipOf({{"qz_outlook.exe", m_installer}}, m_zips.Path() + "/p.zip");
    Serve(package, PackageUrl());
    // Slows the reply so that the window is still downloading when the cancel button is clicked.
    ASSERT_TRUE(m_cloud.Fault({.path = "/addin/package/*", .action = "slow", .bytes = 4096, .ms = 50, .count = 0}));
    ModalAnswer noBox("CancelBtn");
    auto window = Open();
    auto* form = window->findChild<QWidget*>("UPgradeForm");
    ASSERT_TRUE(PumpUntil([&] { return form->isVisible(); })) << "the progress replaces the loading state";
    auto* cancel = window->findChild<QAbstractButton*>("CancelDownload");
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(Gone(window));
    // One more round of events after the window is gone, so that a box posted late would show up
    // before the check.
    apptest::Pump();
    EXPECT_FALSE(noBox.Answered());
    EXPECT_FALSE(Exists(COutlookDownloadDlg::PackageFolder() + "/qz_outlook.exe"));
}
