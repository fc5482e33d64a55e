// The engine's notifications as the program's windows receive them: each code of the engine's table
// becomes its message at a recording window, carrying a copy of the task row (never the engine's own,
// which is gone after the call) that the window frees; without a window nothing is posted and nothing
// is left behind; a burst of disk-full notices posts one message until the window has handled it; and
// the texts for the virtual drive's views and side bar. AddressSanitizer's leak and double-free checks
// make the row ownership part of every case.
#include "app/GlobalConst.h"
#include "app/ShellViews.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "support/OverlayTree.h"
#include "support/Recorders.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using apptest::FakeUIDatabase;
using apptest::OverlayTree;
using apptest::RecordingEndpoint;
using apptest::RecordingTarget;
using apptest::Utf16Bytes;
using testsupport::WaitUntil;

namespace {

// Drives the notification path from the engine's callback to the receivers. OnTansyiNotify takes a
// code and two untyped pointers, and the tests read what arrives at recording windows registered
// in theApp or at endpoints opened under the view classes. What the pointers mean depends on the
// code: a task row to be copied, a heap text whose ownership moves, or a small value. theApp and
// the disk-full marks are global, so the fixture registers its recorders before each test and
// resets the state afterwards; this sample row feeds the tests that need a task.
tagTaskTableRow SampleRow()
{
    tagTaskTableRow row;
    row.ID = 42;
    row.FILE_ID = "file-0042";
    row.REL_DIR = "/root0001/docs/a.txt";
    row.TYPE = UPLOAD;
    row.STATE = TASK_SYNCING;
    row.SPEED_TEXT = "1.5KB/S";
    return row;
}

class TansyNotifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // From here theApp holds plain pointers to members of this fixture, which is why TearDown
        // has to take them out again before the recorders are destroyed.
        theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, &taskList);
        theApp.m_notifyTargets.Set(CNotifyTargets::Settings, &settings);
    }
    void TearDown() override
    {
        theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, nullptr);
        theApp.m_notifyTargets.Set(CNotifyTargets::Settings, nullptr);
        // The callback and the database source may refer to locals of the test body, which are
        // already gone when TearDown runs, so both are dropped before another test can call them.
        theApp.m_annulSync = nullptr;
        theApp.SetUIDatabaseSource(nullptr);
        theApp.m_bPushMsgToVD = false;
        g_bLocalDiskFullPosted = false;
        g_bCloudSpaceFullPosted = false;
    }

    RecordingTarget taskList;
    RecordingTarget settings;
};

} // namespace

TEST_F(TansyNotifyTest, EachTaskCodePostsItsMessageWithAnOwnCopyOfTheRowAndTheExtraValue)
{
    struct Case
    {
        int code;
        unsigned message; // 0: nothing is posted
    };
    // Codes that carry a row and post to the task list come first; the entries with message 0 are
    // accepted, still return 1, and post nothing.
    const Case cases[] = {
        {TANSYI_NOTIFY_TASK_LOADED, WM_TASK_INIT},
        {TANSYI_NOTIFY_TASK_PROGRESS, WM_TASK_CURTASK_CHANGE},
        {TANSYI_NOTIFY_TASK_STATE, WM_TASK_CHANGE},
        {TANSYI_NOTIFY_TASK_ADD, WM_TASK_ADD},
        {2053, WM_TASK_REMOVE_ONE},
        {2055, WM_TASK_LOCAL_COUNT},
        {TANSYI_NOTIFY_SCANLOCAL_COUNT, WM_TASK_SCANLOCAL_COUNT},
        {TANSYI_NOTIFY_DISK_FULL, WM_LOCAL_DISK_FULL},
        {TANSYI_NOTIFY_SPACE_FULL, WM_CLOUD_DISK_FULL},
        {TANSYI_NOTIFY_LOCAL_CHANGE, WM_TASK_ZERO_CONTENT_FILE},
        {TANSYI_NOTIFY_FILE_SIZE_INVALID, WM_TASK_ABOVE_4G_FILE},
        {TANSYI_NOTIFY_DIR_TOO_DEEP, WM_TASK_OVER_DIRECTORY_NUM},
        {TANSYI_NOTIFY_TASK_FAIL, WM_TASK_FAILED},
        {TANSYI_NOTIFY_TASK_PUSHMSG, 0},
        {2058, 0},
        {2059, 0},
        {2072, 0},
        {2076, 0},
        {2080, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The row lives on the heap so that it can really be freed below; a message still pointing
        // at it would then be a use after free that the sanitizer reports.
        auto row = std::make_unique<tagTaskTableRow>(SampleRow());
        // A different extra value for each code, so a value left from an earlier case cannot pass.
        // The window gets the number itself, not the pointer to it.
        int extra = 1000 + c.code;
        EXPECT_EQ(CTansyApp::OnTansyiNotify(c.code, row.get(), &extra), 1);
        const tagTaskTableRow* engineRow = row.get();
        const auto messages = taskList.Messages();
        if (c.message == 0) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].message, c.message);
            const auto* copy = reinterpret_cast<const tagTaskTableRow*>(messages[0].wParam);
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, engineRow);
            EXPECT_EQ(*copy, *engineRow);
            EXPECT_EQ(messages[0].lParam, extra);
        }
        row.reset(); // the engine's row is gone once the call returned
        // Releases the recorded copies and empties the recorder, so that the next case can expect
        // exactly one message or none.
        taskList.Free();
    }
    EXPECT_TRUE(settings.Messages().empty());
}

TEST_F(TansyNotifyTest, CodesWithoutARowCarryTheirOwnPayloads)
{
    // 2049 as the engine sends it, without a row; a pause end never carries one.
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_TASK_LOADED, nullptr, nullptr);
    tagTaskTableRow row = SampleRow();
    // A row is passed here although the message must arrive with an empty wParam, which shows that
    // this code ignores it.
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_PAUSED, &row, nullptr);
    // The text is not deleted in this test: it travels on in the message, and its ownership with
    // it.
    auto* folderId = new char[255]{"root0001"};
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_UNBIND_SYNCDIR, folderId, nullptr);
    uint8_t begin = 1;
    // Nonzero as an int, yet its first byte is 0. Reading 0 at the window therefore shows that one
    // byte is carried, not a yes or no made from the whole value.
    int pending = 0x7700;
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_SCAN_SIDEBAR, &begin, &pending);
    int calendar = 5;
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_CAL, nullptr, &calendar);
    theApp.RefreshScanAndCompareTipsInfo(true);

    const auto messages = taskList.Messages();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0].message, WM_TASK_INIT);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[1].message, WM_TASK_PAUSE_END);
    EXPECT_EQ(messages[1].wParam, 0u);
    EXPECT_EQ(messages[2].message, WM_TASK_REMOVE_ALL);
    EXPECT_EQ(messages[2].wParam, reinterpret_cast<uintptr_t>(folderId)) << "the engine's text is passed on";
    EXPECT_EQ(messages[3].message, WM_SCAN_COMPARE);
    EXPECT_EQ(*reinterpret_cast<uint8_t*>(messages[3].wParam), 1);
    EXPECT_EQ(*reinterpret_cast<uint8_t*>(messages[3].lParam), 0x00) << "the extra's first byte";
    EXPECT_EQ(messages[4].message, WM_SHOW_TIPS);
    EXPECT_EQ(messages[4].wParam, 14u);
    EXPECT_EQ(*reinterpret_cast<std::wstring*>(messages[4].lParam), L"");
    // The calendar code goes to the settings window instead, with the extra value 5 as its lParam;
    // that is why the task list above counts five messages for six calls.
    const auto calendarMessages = settings.Messages();
    ASSERT_EQ(calendarMessages.size(), 1u);
    EXPECT_EQ(calendarMessages[0].message, WM_START_CAL_SYNC);
    EXPECT_EQ(calendarMessages[0].wParam, 2u);
    EXPECT_EQ(calendarMessages[0].lParam, 5);
}

TEST_F(TansyNotifyTest, WithoutAWindowNothingIsPostedAndNoCopyIsLeftBehind)
{
    theApp.m_notifyTargets.Set(CNotifyTargets::TaskList, nullptr);
    tagTaskTableRow row = SampleRow();
    // Sends the whole range of codes with a row, so that a branch which copies the row before
    // looking for a window would leak the copy.
    for (int code = 2049; code <= 2081; ++code) {
        // These codes are left out because they do not take a row as their first pointer: some
        // expect a text or a byte there, and handing them a row would misread it. Two of them are
        // sent below with a fitting payload.
        if (code == TANSYI_NOTIFY_UNBIND_SYNCDIR || code == TANSYI_NOTIFY_CLOUD_UNBIND ||
            code == TANSYI_NOTIFY_SCAN_SIDEBAR || code == TANSYI_NOTIFY_TASK_PUSHMSG2VD ||
            code == TANSYI_NOTIFY_SCANRMOTESTART || code == TANSYI_NOTIFY_SCANRMOTEEND)
            continue;
        CTansyApp::OnTansyiNotify(code, &row, nullptr);
    }
    // With no window to take the text over, the callee has to free it, since the test keeps no
    // pointer to it.
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_UNBIND_SYNCDIR, new char[255]{"root0001"}, nullptr);
    uint8_t begin = 1;
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_SCAN_SIDEBAR, &begin, nullptr);
    theApp.RefreshScanAndCompareTipsInfo(false);
    EXPECT_TRUE(taskList.Messages().empty());
    EXPECT_FALSE(g_bLocalDiskFullPosted) << "no message is pending, so a later one must get through";
    EXPECT_FALSE(g_bCloudSpaceFullPosted);
    // Leaks would be reported by the sanitizer's leak check when the test ends.
}

TEST_F(TansyNotifyTest, ADiskFullBurstPostsOneMessageUntilTheWindowHasHandledIt)
{
    // Both kinds of full disk follow the same rule but have a mark each, so the whole sequence
    // runs once for each code with its own message and flag.
    for (const auto& [code, message, mark] :
         {std::tuple{TANSYI_NOTIFY_DISK_FULL, WM_LOCAL_DISK_FULL, &g_bLocalDiskFullPosted},
          std::tuple{TANSYI_NOTIFY_SPACE_FULL, WM_CLOUD_DISK_FULL, &g_bCloudSpaceFullPosted}}) {
        SCOPED_TRACE(code);
        std::vector<std::thread> engineThreads;
        for (int t = 0; t < 8; ++t) {
            // The code is copied by an init capture because a structured binding cannot be
            // captured directly before C++20. Each thread uses a row of its own, so the mark is
            // what they compete for.
            engineThreads.emplace_back([code = code] {
                tagTaskTableRow row = SampleRow();
                for (int i = 0; i < 50; ++i)
                    CTansyApp::OnTansyiNotify(code, &row, nullptr);
            });
        }
        for (auto& thread : engineThreads)
            thread.join();
        // Eight threads with 50 notices each make 400 calls, and one message comes of them.
        // Testing and setting the mark must therefore be one atomic step; with two separate steps,
        // two threads could both find it clear and post.
        ASSERT_EQ(taskList.Messages().size(), 1u);
        EXPECT_EQ(taskList.Messages()[0].message, message);

        // The window handles it and clears the mark: the next notice is posted again.
        taskList.Free();
        *mark = false;
        tagTaskTableRow row = SampleRow();
        // Clearing the mark is the window's part of the agreement: without it, no later notice of
        // this kind would be posted.
        CTansyApp::OnTansyiNotify(code, &row, nullptr);
        EXPECT_EQ(taskList.Messages().size(), 1u);
        taskList.Free();
    }
}

TEST_F(TansyNotifyTest, ACloudUnbindHandsACopyOfItsPathToTheFolderCancelAndFreesTheEnginesText)
{
    std::vector<std::string> cancelled;
    // Stands in for the folder cancel and keeps its own copy of the path, because the engine's
    // buffer is freed by the call and must not be read later.
    theApp.m_annulSync = [&](const std::string& path) { cancelled.push_back(path); };
    auto* text = new char[261]{};
    std::strcpy(text, "/home/u/Sync");
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_CLOUD_UNBIND, text, nullptr);
    // A null text is ignored, so the cancel is still called just once.
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_CLOUD_UNBIND, nullptr, nullptr);
    EXPECT_EQ(cancelled, std::vector<std::string>{"/home/u/Sync"});
    EXPECT_TRUE(taskList.Messages().empty());
}

TEST_F(TansyNotifyTest, PushedContentIdsReachTheVirtualDrivesViewsAsTheirLast20Characters)
{
    RecordingEndpoint view(VD_VIEW_CLASS);
    ASSERT_EQ(view.OpenResult(), 0);
    // Ids are separated by commas, and those shorter than 20 characters are skipped, as abc is
    // here. The second has 23, so its first three are cut and 3456789abcdefghijKLM is sent.
    EXPECT_EQ(theApp.SendPushMsg2VDWnd(L"abc,0123456789abcdefghijKLM"), 0);
    theApp.SendPushMsg2VDWnd(L"");
    const std::u16string ids = u"01234567890123456789XY,short";
    // The extra parameter is typed as a pointer to int for every code, so the UTF-16 text has to
    // be cast to pass through it; for this code it is read as text again.
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_TASK_PUSHMSG2VD, nullptr,
                              reinterpret_cast<int*>(const_cast<char16_t*>(ids.c_str())));
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_TASK_PUSHMSG2VD, nullptr, nullptr);

    const auto received = view.Received();
    // Two messages for four calls: the empty text, the null pointer and the ids that are too short
    // send nothing.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].dwData, 9u) << "bound or unbound content ids";
    EXPECT_EQ(received[0].bytes, Utf16Bytes("3456789abcdefghijKLM", true));
    EXPECT_EQ(received[1].dwData, 8u) << "push messages";
    EXPECT_EQ(received[1].bytes, Utf16Bytes("234567890123456789XY", true));
}

TEST_F(TansyNotifyTest, TheSideBarGetsItsStateTextAndTheMarksFollowIt)
{
    RecordingEndpoint view(VD_VIEW_CLASS);
    ASSERT_EQ(view.OpenResult(), 0);
    theApp.SetSideBarSyncIconState(0, 0, "", "");
    EXPECT_TRUE(view.Received().empty()) << "state 0 before any other sends nothing";

    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_SCANRMOTESTART, nullptr, nullptr);
    // Checked in the middle of the sequence because the end of the scan sets this mark back to 0.
    EXPECT_EQ(theApp.m_sideBar.GetMarks().remoteScan, 1);
    theApp.SetSideBarSyncIconState(3, 7, "a.txt", "b");
    theApp.SetSideBarSyncIconState(4, 0, "", "");
    // State 0 repeats the last state sent and ignores its other arguments, which is why the
    // expected list holds the text for state 4 twice and never the word ignored.
    theApp.SetSideBarSyncIconState(0, 9, "ignored", "ignored");
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_SCANRMOTEEND, nullptr, nullptr);

    std::vector<std::string> texts;
    for (const plat::CopyData& msg : view.ReceivedWith(15))
        texts.push_back(msg.bytes);
    // The fields are the state, a number and two texts. The scan start sends state 1 and its end
    // state 2, and states without details carry NULL in the middle fields.
    const std::vector<std::string> expected{
        Utf16Bytes("1;NULL;NULL;", true), Utf16Bytes("3;7;a.txt;b", true), Utf16Bytes("4;NULL;NULL;", true),
        Utf16Bytes("4;NULL;NULL;", true), Utf16Bytes("2;NULL;NULL;", true)};
    EXPECT_EQ(texts, expected);
    const CSideBarState::Marks marks = theApp.m_sideBar.GetMarks();
    EXPECT_EQ(marks.remoteScan, 0);
    // State 4 replaced state 3, so the mark of 3 is cleared, while that of 4 outlasts the end of
    // the scan.
    EXPECT_EQ(marks.state3, 0);
    EXPECT_EQ(marks.state4, 1);
    EXPECT_EQ(marks.state7, 0);
}

TEST(CTansyApp, TaskTimeLeftTextShowsHoursAndMinutesOrSeconds)
{
    struct Case
    {
        uint64_t bytesLeft;
        double speed;
        const wchar_t* expected;
    };
    // The last case divides bytes by a speed other than 1: 7384 * 2048 bytes at 2048 a second
    // leave 7384 seconds, the same text as the first.
    const Case cases[] = {
        {7384, 1.0, L"2小时3分钟"}, {3600, 1.0, L"1小时"}, {59, 1.0, L"59秒"},
        {120, 1.0, L"2分钟"},       {1000, 0.0, L"0秒"},   {7384 * 2048, 2048.0, L"2小时3分钟"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTansyApp::TaskTimeLeftText(c.bytesLeft, c.speed), c.expected) << c.bytesLeft;
}

TEST_F(TansyNotifyTest, ATaskStateChangeRefreshesTheOverlayOfTheItemsNewLocation)
{
    testsupport::TempDir dir;
    OverlayTree tree(dir.Path() + "/Sync");
    const std::string moved = tree.File("new/place/b.txt");
    FakeUIDatabase db;
    tree.Publish(db);
    theApp.SetUIDatabaseSource([&db]() -> IDatabase* { return &db; });
    {
        // The list of sync folders is shared with the refresh worker, so it is changed only under
        // its lock.
        std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
        theApp.m_vecSyncPath = {tree.Root()};
    }
    RecordingEndpoint view(SHELL_VIEW_CLASS);
    ASSERT_EQ(view.OpenResult(), 0);
    theApp.ShellHelperInit();
    ASSERT_TRUE(theApp.IsShellHelperStarted());

    tagTaskTableRow row = SampleRow();
    row.REL_DIR = "/root0001/old/b.txt";
    // Both locations are given, and the new one must win: below the sync folder it names the file
    // created above, while nothing was created for the old one.
    row.NEW_DIR = "/root0001/new/place/b.txt";
    CTansyApp::OnTansyiNotify(TANSYI_NOTIFY_TASK_STATE, &row, nullptr);

    // Queued for the views; once the change burst is over they hear of the item and its parents.
    const std::string item = Utf16Bytes(moved);
    EXPECT_TRUE(WaitUntil([&] {
        // The worker may already have taken the entry out of the pending set and told the views,
        // so either sign counts as success. The set is read under the lock the worker also uses.
        std::lock_guard<std::mutex> lock(theApp.m_syncPathLock);
        return theApp.m_setPendingRefresh.count(moved) == 1 ||
               !view.ReceivedWith(CShellViews::kItemChanged).empty();
    }));
    theApp.ShellHelperUninit();
    theApp.UpdataWorkItem2(); // drains what the burst may not have reached before the stop
    const auto changed = view.ReceivedWith(CShellViews::kItemChanged);
    std::vector<std::string> paths;
    for (const plat::CopyData& msg : changed)
        paths.push_back(msg.bytes);
    // The order matters: the item first, then its parent folders from the innermost outwards,
    // ending below the sync folder, which is not announced itself.
    EXPECT_EQ(paths, (std::vector<std::string>{Utf16Bytes(moved), Utf16Bytes(tree.Root() + "/new/place"),
                                               Utf16Bytes(tree.Root() + "/new")}));
    // The refresh comes in addition to the normal message for a state change and does not replace
    // it.
    EXPECT_EQ(taskList.Messages().size(), 1u);
}

TEST_F(TansyNotifyTest, ShareChangesReachTheVirtualDrivesViewsWithTheIdOrNothing)
{
    RecordingEndpoint view(VD_VIEW_CLASS);
    ASSERT_EQ(view.OpenResult(), 0);
    CTansyApp::DrawVirtualDiskOverlayIcon(2, L"1811abc");
    // The same id is passed with code 0 to show that it is dropped on purpose, not merely missing.
    CTansyApp::DrawVirtualDiskOverlayIcon(0, L"1811abc");
    const auto received = view.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].dwData, 2u);
    EXPECT_EQ(received[0].bytes, Utf16Bytes("1811abc", false)) << "the id without its terminator";
    EXPECT_EQ(received[1].dwData, 0u);
    EXPECT_TRUE(received[1].bytes.empty()) << "code 0 carries nothing";
}
