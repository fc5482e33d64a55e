// The sync folders' registration against the real engine: binding and its refusals, the registry
// values the shell modules read ("SyncDirPath", the "SyncDir" subkey), the "Desktop.ini" markers, the
// cancel of one folder, and the start-up check of a bound folder that is gone (its dialog answered by
// timer-driven clicks). Every test program's home and registry are private (support/IsolatedHome).
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "app/GlobalConst.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Public/inc/Database/UIDdatabase.h"
#include "platform/registry/RegKey.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using apptest::ModalAnswer;
using apptest::QtApp;

namespace {

constexpr char kSyncDirKey[] = "Software\\Quorlane\\Tansy\\SyncDir";

std::string SyncDirPath()
{
    // The preset text stays when the value does not exist, which tells a missing value from an
    // empty one. After the last unbinding the list must be "" and not "<missing>".
    std::string value = "<missing>";
    CTansyApp::GetRegValue(TANSY_REG_KEY, "SyncDirPath", value);
    return value;
}

std::string SubkeyValue(const std::string& remoteId)
{
    std::string value = "<missing>";
    CTansyApp::GetRegValue(kSyncDirKey, remoteId, value);
    return value;
}

std::vector<std::string> EngineBindings()
{
    std::vector<tagSyncDirRow> rows;
    // Without a user database the result is empty, just as it is with no bindings.
    if (CUIDdatabase* db = TANSYI_GetUIDB())
        db->GetSyncDirMaps(rows);
    std::vector<std::string> paths;
    // Joining the cloud id and the local path lets one comparison check both, as in "rA=" followed
    // by the path of A.
    for (const tagSyncDirRow& row : rows)
        paths.push_back(row.REMOTE_ID + "=" + row.LOCAL_PATH);
    return paths;
}

// Returns a copy made under the lock, so the caller can compare it after the lock is released
// while other threads may change the list.
std::vector<std::string> PathList()
{
    std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
    return theApp.m_vecSyncPath;
}

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// Runs theApp against one engine and one skin per suite, with a fresh account environment and two
// unbound folders, A and B, per test. The tests call SetLocalPath themselves for the bindings they
// need.
class SyncDirRegistrationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QtApp();
        ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
        ASSERT_TRUE(apptest::OpenTestSkin());
    }

    void SetUp() override
    {
        // An account of its own per test: the engine's databases outlive a test in one process.
        static int account = 0;
        m_mobile = "1380000000" + std::to_string(account++);
        // The number holds ASCII digits only, so copying it char by char into a wide or UTF-16
        // string is a correct conversion.
        g_CurUser.strMobileNum = std::wstring(m_mobile.begin(), m_mobile.end());
        g_CurUser.strLoginName = g_CurUser.strMobileNum;
        ASSERT_EQ(TANSYI_InitUserEnv(std::u16string(m_mobile.begin(), m_mobile.end()).c_str()), 0);
        // The program's key is there after any sign-in (CurUserNum); the rebuild never makes it.
        ASSERT_TRUE(CTansyApp::SetRegValue(TANSY_REG_KEY, "CurUserNum", m_mobile));
        m_a = m_dir.File("A");
        m_b = m_dir.File("B");
        std::filesystem::create_directories(m_a);
        std::filesystem::create_directories(m_b);
    }

    void TearDown() override
    {
        // Both folders are closed whether or not the test bound them, and before the user
        // environment they work in is destroyed.
        for (const std::string& path : {m_a, m_b})
            theApp.CloseSyncFile(path);
        TANSYI_DestroyUserEnv();
    }

    // Removes the folders when the fixture object is destroyed, which is after TearDown, so they
    // are still on disk while theApp closes them.
    testsupport::TempDir m_dir;
    std::string m_mobile;
    std::string m_a;
    std::string m_b;
};

} // namespace

TEST_F(SyncDirRegistrationTest, BindingWritesTheListAndTheSubkeyAndRefusalsChangeNothing)
{
    // 1: the engine has no user database.
    TANSYI_DestroyUserEnv();
    EXPECT_FALSE(theApp.SetLocalPath(m_a, "rA", "0", false, nullptr));
    EXPECT_EQ(SyncDirPath(), "<missing>");
    EXPECT_EQ(SubkeyValue("rA"), "<missing>");
    // Opens the same account again, since the rest of the test needs the database.
    ASSERT_EQ(TANSYI_InitUserEnv(std::u16string(m_mobile.begin(), m_mobile.end()).c_str()), 0);

    // 0: bound and registered.
    EXPECT_TRUE(theApp.SetLocalPath(m_a, "rA", "0", false, nullptr));
    // Every path ends with ";", the last one too: one binding gives "A;" and two give "A;B;".
    EXPECT_EQ(SyncDirPath(), m_a + ";");
    EXPECT_EQ(SubkeyValue("rA"), m_a);
    EXPECT_EQ(PathList(), std::vector<std::string>{m_a});
    EXPECT_TRUE(Exists(m_a + "/Desktop.ini"));

    // -1: the cloud folder is bound already; the box says so even without the start-now flag.
    QString shown;
    {
        // Has to exist before the call below, which does not return while its modal box is open.
        // The callback collects the label texts while the box is still there.
        ModalAnswer answer("OKBtn", [&](QDialog& box) {
            for (const QLabel* label : box.findChildren<QLabel*>())
                shown += label->text();
        });
        EXPECT_FALSE(theApp.SetLocalPath(m_b, "rA", "0", false, nullptr));
        // Catches the case where the call is refused without any box being shown.
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("是同步文件夹"))) << shown.toStdString();

    // A path holding ";" would split into two entries for every reader of the list.
    const std::string semicolon = m_dir.File("C;D");
    std::filesystem::create_directories(semicolon);
    EXPECT_FALSE(theApp.SetLocalPath(semicolon, "rC", "0", false, nullptr));

    EXPECT_EQ(SyncDirPath(), m_a + ";");
    EXPECT_EQ(SubkeyValue("rA"), m_a);
    EXPECT_EQ(SubkeyValue("rC"), "<missing>");
    // The refusals must leave no trace in the engine either, not only in the registry.
    EXPECT_EQ(EngineBindings(), std::vector<std::string>{"rA=" + m_a});
}

TEST_F(SyncDirRegistrationTest, CancellingRemovesTheEntryAndTheSubkeyAndOnlyAMarkerItCreated)
{
    // Written before the binding, so that B already has a marker when it is bound and A has none.
    // The temporary stream closes at the end of this statement, so the text is on disk by then.
    std::ofstream(m_b + "/Desktop.ini") << "[.ShellClassInfo]";
    ASSERT_TRUE(theApp.SetLocalPath(m_a, "rA", "0", false, nullptr));
    ASSERT_TRUE(theApp.SetLocalPath(m_b, "rB", "0", false, nullptr));
    EXPECT_EQ(SyncDirPath(), m_a + ";" + m_b + ";");

    // Cancelling the first of two folders shows that only its own entry is cut out of the list and
    // the other keeps its form.
    theApp.AnnulSync(m_a);
    EXPECT_EQ(SyncDirPath(), m_b + ";");
    EXPECT_EQ(SubkeyValue("rA"), "<missing>");
    EXPECT_EQ(SubkeyValue("rB"), m_b);
    EXPECT_FALSE(Exists(m_a + "/Desktop.ini")) << "the marker the binding made goes with it";
    EXPECT_EQ(PathList(), std::vector<std::string>{m_b});

    theApp.AnnulSync(m_b);
    // The value itself stays in the registry and becomes empty, while the subkey value of the
    // folder is deleted.
    EXPECT_EQ(SyncDirPath(), "");
    EXPECT_EQ(SubkeyValue("rB"), "<missing>");
    EXPECT_TRUE(PathList().empty());
    EXPECT_TRUE(EngineBindings().empty());
    std::ifstream kept(m_b + "/Desktop.ini");
    std::stringstream text;
    text << kept.rdbuf();
    EXPECT_EQ(text.str(), "[.ShellClassInfo]") << "the user's own file survives the unbinding";
}

TEST_F(SyncDirRegistrationTest, ACloudDeletedFolderIsCancelledOnTheGuiThread)
{
    ASSERT_TRUE(theApp.SetLocalPath(m_a, "rA", "0", false, nullptr));
    // As the engine reports it, from a thread of its own.
    std::thread([this] { theApp.m_annulSync(m_a); }).join();
    // The thread has been joined, so the request was made, yet the registry is unchanged: the work
    // waits in the GUI thread's event queue.
    EXPECT_EQ(SubkeyValue("rA"), m_a) << "nothing runs before the GUI thread takes it";
    // The test body runs on the GUI thread without an event loop, so the queued work is delivered
    // only by the processEvents() call inside the condition.
    ASSERT_TRUE(testsupport::WaitUntil([] {
        QApplication::processEvents();
        return SubkeyValue("rA") == "<missing>";
    }));
    EXPECT_TRUE(EngineBindings().empty());
}

TEST_F(SyncDirRegistrationTest, AMissingFolderAtStartShowsTheResetDialogAndCancelRemovesTheBindingEverywhere)
{
    ASSERT_TRUE(theApp.SetLocalPath(m_a, "rA", "0", false, nullptr));
    ASSERT_TRUE(theApp.SetLocalPath(m_b, "rB", "0", false, nullptr));
    // Closing a folder leaves its binding in place, so CheckSynLocalDir() below still finds A
    // bound but gone from the disk.
    theApp.CloseSyncFile(m_a);
    std::filesystem::remove_all(m_a);

    QString tip;
    QString edit;
    {
        // The texts are copied while the dialog is open, as its widgets cannot be counted on
        // afterwards. findChild goes by object name, so renaming either widget in the dialog
        // breaks this lookup.
        ModalAnswer answer("CancelBtn", [&](QDialog& dialog) {
            tip = dialog.findChild<QLabel*>("RemindLoseSyncFolderStatic")->text();
            edit = dialog.findChild<QLineEdit*>("DirEdit")->text();
        });
        // The result is 0 here and also when the dialog is confirmed, so it does not tell the
        // answer; the checks of the bindings do.
        EXPECT_EQ(theApp.CheckSynLocalDir(), 0);
        EXPECT_TRUE(answer.Answered());
    }
    // The message names only the last part of the path, "A", while the edit field below holds the
    // whole path.
    EXPECT_EQ(tip, QStringLiteral("Brindle找不到同步文件夹：A, 可能是您移动或者删除了。"));
    EXPECT_EQ(edit.toStdString(), m_a);
    EXPECT_EQ(EngineBindings(), std::vector<std::string>{"rB=" + m_b});
    EXPECT_EQ(SubkeyValue("rA"), "<missing>");
    EXPECT_EQ(SyncDirPath(), m_b + ";");
    EXPECT_EQ(PathList(), std::vector<std::string>{m_b});
    EXPECT_EQ(theApp.LastSyncDirPath(), m_b);
    // Cancelling must not bring the folder back; only confirming the path does, as the next test
    // shows.
    EXPECT_FALSE(Exists(m_a));
}

TEST_F(SyncDirRegistrationTest, PickingTheSamePathAgainKeepsTheBindingAndMakesTheFolderAgain)
{
    ASSERT_TRUE(theApp.SetLocalPath(m_a, "rA", "0", false, nullptr));
    theApp.CloseSyncFile(m_a);
    std::filesystem::remove_all(m_a);
    {
        // No callback changes the edit field, so OK confirms the path the dialog offers, which is
        // the one already bound to "rA".
        ModalAnswer answer("OKBtn");
        EXPECT_EQ(theApp.CheckSynLocalDir(), 0);
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_a));
    EXPECT_EQ(EngineBindings(), std::vector<std::string>{"rA=" + m_a}) << "asked first, nothing was unbound";
    EXPECT_EQ(SubkeyValue("rA"), m_a);
    EXPECT_EQ(theApp.LastSyncDirPath(), m_a);
}

TEST_F(SyncDirRegistrationTest, TheFirstRunWindowIsOfferedOncePerAccount)
{
    // The mobile number is part of the value's name, so each account has a marker of its own and
    // one account's does not count for the next.
    const std::string marker = "NoSync-" + m_mobile;
    std::string value;
    EXPECT_FALSE(CTansyApp::GetRegValue("SOFTWARE\\Tansy", marker, value));
    theApp.CheckSyncMap();
    EXPECT_TRUE(CTansyApp::GetRegValue("SOFTWARE\\Tansy", marker, value));
    EXPECT_EQ(value, "0");
}

TEST(CTansyApp, RegistryValuesAreReadWholeHoweverLong)
{
    // The value is 601 characters long, more than a buffer of the usual 260 characters for a path
    // could hold.
    const std::string longPath = "/" + std::string(600, 'p');
    ASSERT_TRUE(CTansyApp::SetRegValue("SOFTWARE\\Quorlane\\Tansy\\Test", "Long", longPath));
    std::string value;
    EXPECT_TRUE(CTansyApp::GetRegValue("SOFTWARE\\Quorlane\\Tansy\\Test", "Long", value));
    EXPECT_EQ(value, longPath);
    EXPECT_TRUE(CTansyApp::DelRegValue("SOFTWARE\\Quorlane\\Tansy\\Test", "Long"));
    EXPECT_FALSE(CTansyApp::GetRegValue("SOFTWARE\\Quorlane\\Tansy\\Test", "Long", value));
    // Deleting from a key that does not exist must report failure, not pass as done.
    EXPECT_FALSE(CTansyApp::DelRegValue("SOFTWARE\\Quorlane\\Tansy\\Missing", "Long"));
}
