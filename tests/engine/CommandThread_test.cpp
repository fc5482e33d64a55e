// The command thread's message queue: messages arrive in posting order, a waiting taker wakes at the
// next post, closing wakes it and hands back what was queued, and later posts are refused. The command
// thread frees the heap parameters of what it takes and of what is left when it ends (under
// AddressSanitizer a parameter left behind is a reported leak).
#include "engine/TansyiEventProcesser.h"
#include "engine/TansyiMessages.h"
#include "engine/ThreadMessageQueue.h"
#include "engine/TrackChange.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadMessageQueue, OrderWakeAndClose)
{
    CThreadMessageQueue queue;
    std::vector<unsigned> taken;
    std::thread owner([&] {
        tagThreadMessage message;
        while (queue.Get(message)) {
            taken.push_back(message.message);
            EXPECT_EQ(message.wParam, message.message + 1u);
            EXPECT_EQ(message.lParam, -static_cast<intptr_t>(message.message));
        }
    });
    for (unsigned number = TANSYI_WM_SCAN_LOCAL_REMOTE; number <= TANSYI_WM_RESUME_TASKS; ++number)
        ASSERT_TRUE(queue.Post(number, number + 1u, -static_cast<intptr_t>(number)));
    // Closing hands back whatever the owner had not taken yet; together nothing is lost.
    std::vector<tagThreadMessage> left = queue.Close();
    owner.join();
    for (const tagThreadMessage& message : left)
        taken.push_back(message.message);
    ASSERT_EQ(taken.size(), 12u);
    for (unsigned i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], TANSYI_WM_SCAN_LOCAL_REMOTE + i);
    EXPECT_FALSE(queue.Post(TANSYI_WM_STOP, 0, 0));
    tagThreadMessage message;
    EXPECT_FALSE(queue.Get(message));
}

TEST(ThreadMessageQueue, CloseWakesAWaitingTaker)
{
    CThreadMessageQueue queue;
    std::thread owner([&] {
        tagThreadMessage message;
        EXPECT_FALSE(queue.Get(message));
    });
    EXPECT_TRUE(queue.Close().empty());
    owner.join();
}

TEST(CommandThread, FreesTheParametersOfEveryMessage)
{
    auto notice = [] { return reinterpret_cast<uintptr_t>(new TrackNotice{"/s", TRACK_NOTICE_CHANGES}); };
    auto batch = [] { return reinterpret_cast<intptr_t>(new TrackChangeBatch(3)); };
    auto folderId = [] { return reinterpret_cast<intptr_t>(new std::string("root")); };
    {
        CTansyiEventProcesser thread;
        ASSERT_TRUE(thread.CreateThread());
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_TRACK_NOTIFY, notice(), batch()));
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_TRACK_NOTIFY, notice(), 0));
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_START_SYNC_SERVER, 0, folderId()));
            ASSERT_TRUE(thread.PostThreadMessage(TANSYI_WM_STOP, 0, 0));
        }
    } // ends, most likely with messages still queued
}

} // namespace
