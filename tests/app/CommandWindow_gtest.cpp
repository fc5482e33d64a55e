// The hidden command window, reached as the shell modules reach it: requests over its real endpoint
// from a test peer. Verbs of the context menu, a peer of another user, a peer's path that tries to leave
// the sync folder, and the item state of a path beside a sync folder whose name starts the same.
//
// Commands run after their answer; a request whose effect is logged (code 14, the task list) sent after
// a command shows that the command before it has run, since they run in order.
#include "skin/WndEndpoint.h"
#include "support/NimbraProcess.h"
#include "support/OverlayTree.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"

#include "app/CalendarFileStore.h"
#include "app/GlobalConst.h"
#include "app/NotifyTarget.h"
#include "app/Tansy.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/StringConvert.h"

#include "platform/core/TextCodec.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/misc/TextLog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <unistd.h>

using apptest::ModalAnswer;
using apptest::QtApp;

namespace {

constexpr uint64_t kShowTasks = 14;

std::string Utf16Le(const std::string& utf8, bool terminator)
{
    std::string bytes;
    for (char16_t unit : plat::TextCodec::Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    if (terminator)
        bytes.append(2, '\0');
    return bytes;
}

// Polls the GUI thread's events until the condition holds; false after a generous deadline.
template <typename Condition> bool PumpUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sends from another thread while the GUI thread serves: the reply, or -2000 - the sender's error.
int Send(const std::string& className, uint64_t code, const std::string& bytes, uint64_t wParam = 0)
{
    auto sent = std::async(std::launch::async, [=] {
        int reply = -1000;
        const int rc = plat::EndpointClient::SendToFirst(className, {code, wParam, bytes}, &reply, 10000);
        return rc == 0 ? reply : -2000 - rc;
    });
    EXPECT_TRUE(
        PumpUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return sent.get();
}

// Records what the desktop's default handler was asked to open.
class OpenRecorder : public QObject
{
    Q_OBJECT

public:
    std::vector<std::string> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

class CommandWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        // The verbs run without a skin (their launchers build no window) unless a test opens one; an
        // earlier test's skin is freed by then, and its pointer must not be used.
        theApp.m_pDUIRes = nullptr;
        m_log = m_dir.File("Tansy.log");
        ASSERT_EQ(misc::CLog::Instance().Init(m_log, misc::LOG_TRACE, 10, 1, 1), 0);
        ASSERT_EQ(theApp.OpenCommandWindow(), 0);
        g_bNetDown = false;
    }
    void TearDown() override
    {
        theApp.ShellHelperUninit();
        theApp.SetUIDatabaseSource(nullptr);
        {
            std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
            theApp.m_vecSyncPath.clear();
        }
        misc::CLog::Instance().Close();
    }

    std::string Log() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Sends a command, then code 14, and waits for the latter's line: the log written meanwhile.
    std::string RunCommand(uint64_t code, const std::string& bytes, uint64_t wParam = 0)
    {
        const size_t from = Log().size();
        EXPECT_EQ(Send(COMMAND_WINDOW_CLASS, code, bytes, wParam), 0);
        EXPECT_EQ(Send(COMMAND_WINDOW_CLASS, kShowTasks, {}), 0);
        std::string added;
        EXPECT_TRUE(PumpUntil([&] {
            added = Log().substr(from);
            return added.find("ShowSyncInfoDlg") != std::string::npos;
        }));
        return added;
    }

    testsupport::TempDir m_dir;
    std::string m_log;
};

// The settings window's side of the notifications: what was posted, with the path a 1313 carries.
class SettingsRecorder : public INotifyTarget
{
public:
    struct Posted
    {
        unsigned message;
        uintptr_t wParam;
        std::wstring path;
    };
    void PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto* path = message == WM_RUN_CAL_BY_VD ? reinterpret_cast<const std::wstring*>(lParam) : nullptr;
        posted.push_back({message, wParam, path ? *path : std::wstring()});
        FreeNotifyPayload(message, wParam, lParam);
    }
    std::vector<Posted> Take()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(posted, {});
    }

private:
    std::mutex m_lock;
    std::vector<Posted> posted;
};

struct tagVerbCase
{
    const char* name;
    std::string document;
    std::vector<std::string> logged;
    std::vector<std::string> notLogged;
};

} // namespace

TEST_F(CommandWindowTest, VerbsOpenTheirLaunchersWithTheirPaths)
{
    const tagVerbCase cases[] = {
        {"SyncSet with three children: the second path",
         "<SyncSet><SyncSet>/p/one</SyncSet><SyncSet>/p/two</SyncSet><SyncSet>/p/three</SyncSet></SyncSet>",
         {"user behaviour 30300311",
          "ShowSyncSetWindow(/p/two)"},
         {}},
        {"SyncNew with one child: that path",
         "<SyncNew><SyncNew>/p/&amp;one</SyncNew></SyncNew>",
         {"ShowCreatNewSyncFolder: in [/p/&one]"},
         {}},
        {"OneClickMultiUpload without items opens nothing but records",
         "<OneClickMultiUpload/>",
         {"user behaviour 30300070"},
         {"ShowMultiUploadSelFileDlg"}},
        {"OneClickMultiUpload takes every child",
         "<OneClickMultiUpload><OneClickMultiUpload>/a</OneClickMultiUpload><OneClickMultiUpload>/b"
         "</OneClickMultiUpload><OneClickMultiUpload>/c</OneClickMultiUpload></OneClickMultiUpload>",
         {"ShowMultiUploadSelFileDlg: 3 paths", "user behaviour 30300070"},
         {}},
        {"SyncShareLink on a path without a cloud id opens nothing",
         "<SyncShareLink><SyncShareLink>/nowhere/a.txt</SyncShareLink></SyncShareLink>",
         {"user behaviour 30300603"},
         {"ShowShareWnd"}},
        {"an unknown root", "<Foo><Foo>/x</Foo></Foo>", {"unknown type:<Foo><Foo>/x</Foo></Foo>"}, {}},
        {"a document that does not parse", "<SyncSet>", {"unknown type:<SyncSet>"}, {"ShowSyncSetWindow"}},
    };
    for (const tagVerbCase& c : cases) {
        const std::string logged = RunCommand(2, Utf16Le(c.document, false));
        for (const std::string& line : c.logged)
            EXPECT_NE(logged.find(line), std::string::npos) << c.name << ": " << line << "\n" << logged;
        for (const std::string& line : c.notLogged)
            EXPECT_EQ(logged.find(line), std::string::npos) << c.name << ": " << line;
    }
}

TEST_F(CommandWindowTest, SharingAnOutsideItemGivesTheLocalIdAndTheFilesKind)
{
    std::ofstream(m_dir.File("a.txt")) << "x";
    const std::string logged =
        RunCommand(2, Utf16Le("<SyncShareOutsideLink><SyncShareOutsideLink>" + m_dir.File("a.txt") +
                                  "</SyncShareOutsideLink></SyncShareOutsideLink>",
                              false));
    EXPECT_NE(
        logged.find("ShowShareWnd: sharing [1 items, -200, " + m_dir.File("a.txt")),
        std::string::npos)
        << logged;
}

TEST_F(CommandWindowTest, AListWithAnEmptyOrEmIdOpensNoShareWindow)
{
    const std::string refused =
        RunCommand(6, Utf16Le("<ITEM>ID=<1>NAME=<a>TYPE=<2><ITEM>ID=<EM>NAME=<b>TYPE=<2>", true));
    EXPECT_EQ(refused.find("ShowShareWnd"), std::string::npos);
    const std::string opened = RunCommand(13, Utf16Le("<ITEM>ID=<1>NAME=<a>TYPE=<2>", true));
    EXPECT_NE(opened.find("ShowAddrBookWnd: sharing [1 items, 1]"),
              std::string::npos)
        << opened;
}

TEST_F(CommandWindowTest, APeerOfAnotherUserIsRefusedAndNothingRuns)
{
    CWndEndpoint other;
    bool handled = false;
    // The same handler behind an endpoint that serves only another user: we are that other user's peer.
    other.SetPeerUid(getuid() + 1);
    ASSERT_EQ(other.Open("CommandWindowTest_OtherUser", "",
                         [&](const plat::CopyData& msg) {
                             handled = true;
                             return theApp.ShellServerProc(msg);
                         }),
              0);
    EXPECT_EQ(Send("CommandWindowTest_OtherUser", 7, std::string("/s/Sync\0", 8)), -2000 - EACCES);
    EXPECT_FALSE(handled);
}

TEST_F(CommandWindowTest, OpeningASyncedFileStaysInsideItsBoundFolder)
{
    ASSERT_TRUE(apptest::OpenTestSkin());
    const std::string root = m_dir.File("Sync");
    std::filesystem::create_directories(root + "/sub");
    std::ofstream(root + "/sub/a.txt") << "a";
    std::ofstream(m_dir.File("secret.sh")) << "#!/bin/sh";
    std::filesystem::create_symlink(m_dir.Path(), root + "/up");
    apptest::FakeUIDatabase db;
    tagSyncDirRow binding;
    binding.REMOTE_ID = "r1";
    binding.LOCAL_PATH = root;
    db.Set({binding}, {});
    theApp.SetUIDatabaseSource([&db]() -> IDatabase* { return &db; });
    OpenRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");

    struct
    {
        const char* name;
        std::string request;
        std::string opened; // empty: nothing opens and a box says why
        const char* boxText;
    } const cases[] = {
        {"a file of the folder", "r1\\sub/a.txt", root + "/sub/a.txt", nullptr},
        {"\"..\" out of the folder", "r1\\../secret.sh", "", "路径获取失败"},
        {"\"..\" deeper down", "r1\\sub/../../secret.sh", "", "路径获取失败"},
        {"a link out of the folder", "r1\\up/secret.sh", "", "路径获取失败"},
        {"an unknown folder id", "r9\\sub/a.txt", "", "路径获取失败"},
        {"no separator", "r1", "", "路径获取失败"},
        {"not synced yet", "r1\\sub/b.txt", "", "文件尚未同步完成"},
    };
    for (const auto& c : cases) {
        recorder.opened.clear();
        QString shown;
        ModalAnswer answer("OKBtn", [&](QDialog& box) {
            for (const QLabel* label : box.findChildren<QLabel*>())
                shown += label->text();
        });
        RunCommand(402, Utf16Le(c.request, true));
        if (c.opened.empty()) {
            EXPECT_TRUE(recorder.opened.empty()) << c.name;
            EXPECT_TRUE(answer.Answered()) << c.name;
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.boxText)))
                << c.name << ": " << shown.toStdString();
        } else {
            ASSERT_EQ(recorder.opened.size(), 1u) << c.name;
            EXPECT_EQ(recorder.opened[0], c.opened) << c.name;
        }
    }
    QDesktopServices::unsetUrlHandler("file");
}

TEST_F(CommandWindowTest, ItemStateMatchesASyncFolderOnlyUpToASeparator)
{
    apptest::FakeUIDatabase db;
    tagSyncDirRow binding;
    binding.REMOTE_ID = "r1";
    binding.LOCAL_PATH = "/s/Sync";
    tagLocalRow inside;
    inside.SYNCSTATE = 1;
    tagLocalRow sibling;
    sibling.SYNCSTATE = 2;
    tagLocalRow folder;
    folder.SYNCSTATE = 3;
    db.Set({binding}, {{"/s/Sync/a", inside}, {"/s/Sync2/a", sibling}, {"/s/Sync/d/", folder}});
    theApp.SetUIDatabaseSource([&db]() -> IDatabase* { return &db; });
    {
        std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
        theApp.m_vecSyncPath = {"/s/Sync"};
    }
    theApp.ShellHelperInit();
    const std::pair<std::string, int> cases[] = {
        {"/s/Sync/a", 1}, {"/s/Sync/d", 3}, {"/s/Sync2/a", 7}, {"/s/Sync", 7}, {"/s/Sync/none", 7}, {"", 7},
    };
    for (const auto& [path, state] : cases)
        EXPECT_EQ(Send(COMMAND_WINDOW_CLASS, 1, Utf16Le(path, false)), state) << path;
}

#include "CommandWindow_gtest.moc"

// Code 20, the virtual drive's calendar request: with a configured store file the settings window gets
// 1313 with the asking window's value and the store's path; without a store, or with its file gone, a
// box says what is needed and nothing is posted; without a settings window the request is only logged.
TEST_F(CommandWindowTest, TheDrivesCalendarRequestReachesTheSettingsWindowWithTheStoresPath)
{
    ASSERT_TRUE(apptest::OpenTestSkin());
    SettingsRecorder settings;
    theApp.m_notifyTargets.Set(CNotifyTargets::Settings, &settings);
    const std::string store = m_dir.File("日历.ics");
    ASSERT_EQ(CCalendarFileStore::Create(store), 0);

    const auto askWithBox = [&](const char* name) {
        QString shown;
        ModalAnswer answer("OKBtn", [&](QDialog& box) {
            for (const QLabel* label : box.findChildren<QLabel*>())
                shown += label->text();
        });
        RunCommand(VD_COPYDATA_OUTLOOK_CALENDAR, {}, 77);
        EXPECT_TRUE(answer.Answered()) << name;
        EXPECT_TRUE(shown.contains(QString::fromUtf8("需要安装Outlook2003以上版本"))) << name << ": " << shown.toStdString();
        EXPECT_TRUE(settings.Take().empty()) << name;
    };
    askWithBox("no store configured");

    ASSERT_EQ(CCalendarFileStore::Configure(store), 0);
    RunCommand(VD_COPYDATA_OUTLOOK_CALENDAR, {}, 77);
    const auto posted = settings.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_RUN_CAL_BY_VD);
    EXPECT_EQ(posted[0].wParam, 77u);
    EXPECT_EQ(posted[0].path, Utf8ToWide(store));

    theApp.m_notifyTargets.Set(CNotifyTargets::Settings, nullptr);
    const std::string logged = RunCommand(VD_COPYDATA_OUTLOOK_CALENDAR, {}, 78);
    EXPECT_NE(logged.find("ShowCalendarSyncForVD: no settings window"), std::string::npos) << logged;
    EXPECT_TRUE(settings.Take().empty());

    theApp.m_notifyTargets.Set(CNotifyTargets::Settings, &settings);
    std::filesystem::remove(store);
    askWithBox("the configured store file is gone");
    theApp.m_notifyTargets.Set(CNotifyTargets::Settings, nullptr);
}
