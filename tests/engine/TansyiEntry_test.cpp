// Engine start-up and the user environment through the exports, in a documents folder of the test's
// own: the files each step creates, what refuses to start, the passwords of an older user.db moved
// once, the two login responses (also written and read from two threads at once), the pause and
// resume stamps, and the overlay-refresh event, also when another local user made objects under its
// names first.
#include "Public/inc/Database/AccountDB.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/TansyiApp.h"
#include "engine/Task/RunTask.h"
#include "engine/tansyi.h"
#include "platform/core/NamedEvent.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_lastCode{0};

int RecordNotify(int code, void*, int*)
{
    g_lastCode = code;
    return 0;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Points the documents folder at the test's own folder before the engine starts.
class TansyiEntryTest : public ::testing::Test
{
protected:
    void SetUp() override { setenv("XDG_DOCUMENTS_DIR", m_docs.Path().c_str(), 1); }
    void TearDown() override { TANSYI_DestroyUserEnv(); }

    std::string Tansy(const std::string& rest) const { return m_docs.Path() + "/Tansy/" + rest; }

    testsupport::TempDir m_docs;
};

TEST_F(TansyiEntryTest, StartUpAndUserEnvironmentCreateTheirFiles)
{
    ASSERT_EQ(TANSYI_Initialize(&RecordNotify), 0);
    EXPECT_TRUE(Exists(Tansy("tansy.db")));
    EXPECT_TRUE(Exists(Tansy("account.db"))) << "the remembered passwords are read before a sign-in";
    ASSERT_NE(TANSYI_GetUIDB(), nullptr);
    ASSERT_NE(TANSYI_GetUserDB(), nullptr);
    EXPECT_FALSE(TANSYI_GetUserDB()->IsOpen());

    ASSERT_EQ(TANSYI_InitUserEnv(u"13800000000"), 0);
    EXPECT_TRUE(Exists(Tansy("13800000000/user.db")));
    EXPECT_TRUE(Exists(Tansy("13800000000/cal.db")));
    EXPECT_TRUE(Exists(Tansy("account.db")));
    EXPECT_TRUE(TANSYI_GetUserDB()->IsOpen());
    ASSERT_NE(TANSYI_GetCalDB(), nullptr);
    EXPECT_TRUE(TANSYI_GetCalDB()->IsOpen());
    EXPECT_EQ(TheApp().CurrentAccount(), "13800000000");
    EXPECT_EQ(TANSYI_IsFilterFile(u"Thumbs.db"), 1) << "the file filter is built with the environment";
    EXPECT_EQ(TANSYI_IsFilterFile(u"报告.docx"), 0);

    // Another account gets files of its own beside the shared account.db.
    ASSERT_EQ(TANSYI_InitUserEnv(u"用户二"), 0);
    EXPECT_TRUE(Exists(Tansy("用户二/user.db")));
    EXPECT_EQ(TANSYI_GetUserDB()->GetFileName(), Tansy("用户二/user.db"));

    EXPECT_EQ(TANSYI_DestroyUserEnv(), 0);
    EXPECT_FALSE(TANSYI_GetUserDB()->IsOpen());
    EXPECT_EQ(TANSYI_DestroyUserEnv(), 0) << "closing twice is harmless";
}

// A caller that stops the sync and ends the user environment at once (the stop is only posted to the
// command thread): the runner has ended when the environment's end returns, and does not run on into a
// closed database or past the caller's exit.
TEST_F(TansyiEntryTest, EndingTheUserEnvironmentEndsTheRunner)
{
    ASSERT_EQ(TANSYI_Initialize(&RecordNotify), 0);
    ASSERT_EQ(TANSYI_InitUserEnv(u"13800000000"), 0);
    ASSERT_EQ(TANSYI_RunTask(), 1);
    ASSERT_TRUE(CRunTask::GetInstance()->IsRunning());
    TANSYI_StopSync();
    EXPECT_EQ(TANSYI_DestroyUserEnv(), 0);
    EXPECT_FALSE(CRunTask::GetInstance()->IsRunning());
}

TEST_F(TansyiEntryTest, RefusesNullCallbackAndAccountsThatAreNoFolderName)
{
    EXPECT_EQ(TANSYI_Initialize(nullptr), -1);
    EXPECT_FALSE(Exists(Tansy("tansy.db")));
    ASSERT_EQ(TANSYI_Initialize(&RecordNotify), 0);
    for (const char16_t* account : {u"", u".", u"..", u"../13800000000", u"a/b"}) {
        EXPECT_EQ(TANSYI_InitUserEnv(account), -1);
        EXPECT_FALSE(TANSYI_GetUserDB()->IsOpen());
    }
    EXPECT_FALSE(Exists(m_docs.Path() + "/13800000000"));
    EXPECT_FALSE(Exists(Tansy("a")));
}

// The login window of the next start reads the remembered password before any account is signed in.
TEST_F(TansyiEntryTest, ARememberedPasswordIsThereBeforeAnySignIn)
{
    {
        CAccountDB earlier;
        std::filesystem::create_directories(Tansy(""));
        ASSERT_TRUE(earlier.InitDatabase(Tansy("account.db")));
        ASSERT_TRUE(earlier.InsertAccountTable({"13800000000", "S1:sealed"}));
    }
    ASSERT_EQ(TANSYI_Initialize(&RecordNotify), 0);
    ASSERT_NE(TANSYI_GetUIDB(), nullptr);
    std::string stored;
    EXPECT_TRUE(TANSYI_GetUIDB()->GetAccountPassword("13800000000", stored));
    EXPECT_EQ(stored, "S1:sealed");
}

TEST_F(TansyiEntryTest, PasswordsOfAnOlderUserDbMoveOnce)
{
    {
        CUserDB old;
        std::filesystem::create_directories(Tansy("13800000000"));
        ASSERT_TRUE(old.InitDatabase(Tansy("13800000000/user.db")));
        ASSERT_TRUE(old.InsertAccountTable({"13800000000", "sealed-1"}));
        ASSERT_TRUE(old.InsertAccountTable({"13900000000", "sealed-2"}));
    }
    ASSERT_EQ(TANSYI_Initialize(&RecordNotify), 0);
    ASSERT_EQ(TANSYI_InitUserEnv(u"13800000000"), 0);

    int left = -1;
    ASSERT_TRUE(TANSYI_GetUserDB()->CountAccountTable(left));
    EXPECT_EQ(left, 0);
    CAccountDB* accounts = EngineDatabases().pAccountDB;
    ASSERT_NE(accounts, nullptr);
    tagNameValueRow row{"13900000000", ""};
    ASSERT_TRUE(accounts->SelectAccountTable(row));
    EXPECT_EQ(row.strValue, "sealed-2");
}

TEST(TansyiApp, NotificationsAndOverlayEvent)
{
    CTansyiApp& app = TheApp();
    ASSERT_TRUE(app.InitInstance());
    app.SetNotifyCallback(&RecordNotify);
    app.SendNotify(TANSYI_NOTIFY_PAUSED, nullptr, nullptr);
    EXPECT_EQ(g_lastCode.load(), TANSYI_NOTIFY_PAUSED);
    app.SetNotifyCallback(nullptr);
    EXPECT_EQ(app.SendNotify(TANSYI_NOTIFY_TASK_LOADED, nullptr, nullptr), 0);

    // The GUI's pipe server waits on the named event, possibly in another process.
    plat::NamedEvent gui;
    ASSERT_TRUE(gui.Open(kOverlayEventName));
    gui.Wait(0);
    app.UpdataItemState();
    EXPECT_TRUE(gui.Wait(5000));
}

TEST(TansyiApp, VirtualDriveDeviceId)
{
    const struct
    {
        const char* syncDisk;
        const char* virtualDrive;
    } cases[] = {{"PC-abc9", "PC-abc0"}, {"PC-abcX", "PC-abc1"}, {"12345", "12346"}, {"0", "1"}};
    for (const auto& c : cases) {
        ThirdPartyAasLoginRsp rsp;
        rsp.strDeviceId = c.syncDisk;
        rsp.strToken = "token-of-" + rsp.strDeviceId;
        rsp.serverinfo.strXmppAddr = "127.0.0.1:5222";
        TANSYI_SetAasRsp(rsp);
        ThirdPartyAasLoginRsp sync;
        ThirdPartyAasLoginRsp vd;
        TANSYI_GetAasRsp(sync);
        TANSYI_GetVDAasRsp(vd);
        EXPECT_EQ(sync.strDeviceId, c.syncDisk);
        EXPECT_EQ(vd.strDeviceId, c.virtualDrive);
        EXPECT_EQ(vd.strToken, rsp.strToken);
        EXPECT_EQ(vd.serverinfo.strXmppAddr, rsp.serverinfo.strXmppAddr);
    }

    // Without a device id only the sync disk's response changes.
    ThirdPartyAasLoginRsp noId;
    noId.strToken = "other";
    TANSYI_SetAasRsp(noId);
    ThirdPartyAasLoginRsp vd;
    TANSYI_GetVDAasRsp(vd);
    EXPECT_EQ(vd.strDeviceId, "1");
    EXPECT_EQ(vd.strToken, "token-of-0");

    ThirdPartyAasLoginRsp own;
    own.strDeviceId = "VD-7";
    TANSYI_SetVDAasRsp(own);
    TANSYI_GetVDAasRsp(vd);
    EXPECT_EQ(vd.strDeviceId, "VD-7");
    EXPECT_EQ(NextDeviceId(""), "");
}

// The GUI stores a new response while a push worker reads its copy: each copy read is one whole
// response, never half of two.
TEST(TansyiApp, LoginResponsesWrittenAndReadAtOnce)
{
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            ThirdPartyAasLoginRsp copy;
            TANSYI_GetAasRsp(copy);
            if (!copy.strDeviceId.empty() && copy.strToken != "token-" + copy.strDeviceId)
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        ThirdPartyAasLoginRsp rsp;
        rsp.strDeviceId = "device-" + std::to_string(i);
        rsp.strToken = "token-" + rsp.strDeviceId;
        TANSYI_SetAasRsp(rsp);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(TansyiApp, PauseAndResumeStampsIncrease)
{
    const int64_t before = GetActiveSyncTimeStamp();
    TANSYI_PauseSync(false);
    const int64_t paused = GetActiveSyncTimeStamp();
    TANSYI_ResumeSync(false);
    const int64_t resumed = GetActiveSyncTimeStamp();
    EXPECT_LT(before, paused);
    EXPECT_LT(paused, resumed);
    TANSYI_PauseSync(true);
    EXPECT_EQ(GetActiveSyncTimeStamp(), resumed) << "pausing the tasks alone makes no stamp";

    // Requests from several threads at once still get distinct, increasing stamps.
    std::vector<int64_t> stamps[2];
    auto take = [](std::vector<int64_t>& out) {
        for (int i = 0; i < 1000; ++i)
            out.push_back(TheApp().NewActiveSyncTimeStamp());
    };
    std::thread a(take, std::ref(stamps[0]));
    std::thread b(take, std::ref(stamps[1]));
    a.join();
    b.join();
    for (const auto& list : stamps) {
        for (size_t i = 1; i < list.size(); ++i)
            ASSERT_LT(list[i - 1], list[i]);
    }
    std::vector<int64_t> all = stamps[0];
    all.insert(all.end(), stamps[1].begin(), stamps[1].end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// Another local user makes the overlay event's former machine-wide object (/dev/shm) and tries its file
// in the user's runtime folder before the engine starts: the engine starts all the same and the GUI's
// side of the event works.
TEST_F(TansyiEntryTest, StartsWhereAnotherUserMadeItsNamedObjectsFirst)
{
    if (const std::string why = testsupport::OtherUserSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    const std::string former = "/dev/shm/tansy." + std::to_string(geteuid()) + ".TansyShellEx_Event";
    const std::string own = plat::SharedMemory::ObjectName("TansyShellEx_Event");
    const auto squat = [&] {
        for (const std::string& path : {former, own}) {
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0)
                close(fd);
        }
        return 0;
    };
    ASSERT_EQ(testsupport::RunAsOtherUser(squat), 0);
    struct stat st {};
    EXPECT_FALSE(lstat(own.c_str(), &st) == 0 && st.st_uid == testsupport::kOtherUid)
        << "the other user made a file in the user's runtime folder";

    ASSERT_EQ(TANSYI_Initialize(&RecordNotify), 0);
    plat::NamedEvent overlay;
    ASSERT_TRUE(overlay.Open("TansyShellEx_Event"));
    TheApp().UpdataItemState();
    EXPECT_TRUE(overlay.Wait(10000));

    if (lstat(former.c_str(), &st) == 0 && st.st_uid == testsupport::kOtherUid)
        unlink(former.c_str());
}

} // namespace
