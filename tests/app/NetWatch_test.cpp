// The network thread: each change the tracker signals reaches the program's reaction with the state
// read at that moment, the registry value NetStateChange and the virtual drive's view windows (codes
// 403 and 404); stopping it while it waits ends it at once, by its flag, without a change.
#include "app/NetWatch.h"

#include "platform/core/Event.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/NimbraProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using apptest::WaitUntil;

namespace {

// The watch's thread and the endpoint's callback add values while the test reads them, so the lock
// guards both sides. Values returns a copy, which the test can compare without holding the lock.
class Recorded
{
public:
    void Add(uint64_t v)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_values.push_back(v);
    }
    std::vector<uint64_t> Values()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values;
    }

private:
    std::mutex m_lock;
    std::vector<uint64_t> m_values;
};

// A key that cannot be opened gives 0, which is neither of the two values expected below.
uint32_t NetStateChange()
{
    plat::RegKey key;
    uint32_t value = 0;
    if (key.Open(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy") == plat::kErrorSuccess)
        key.QueryDword("NetStateChange", value);
    return value;
}

} // namespace

TEST(CNetWatch, EachChangeReachesTheReactionTheRegistryAndTheViews)
{
    testsupport::TempDir hives;
    // The current user's hive is moved to a temporary folder before the watch starts, so its
    // writes stay out of the real one.
    plat::RegHives::SetFolder(plat::RegHive::CurrentUser, hives.Path());
    Recorded views, reactions;
    plat::LocalEndpoint view;
    ASSERT_EQ(view.Open("VDViewClass", "",
                        [&](const plat::CopyData& msg) {
                            views.Add(msg.dwData);
                            return 0;
                        }),
              0);

    auto event = std::make_shared<plat::Event>(false, false);
    std::atomic<int> state{1};
    CNetWatch watch;
    watch.Start(
        event, [&] { return state.load(); }, [&](bool up) { reactions.Add(up ? 1 : 0); });

    // The state is set before the event is signalled, because the watch reads it on waking and
    // could otherwise still see the old one.
    state = 0;
    event->Set();
    // Only the view's message is waited for. The reaction and the registry value are then read at
    // once, so the watch must finish both before it sends that message.
    ASSERT_TRUE(WaitUntil([&] { return views.Values().size() == 1; }));
    EXPECT_EQ(reactions.Values(), std::vector<uint64_t>{0});
    EXPECT_EQ(views.Values(), std::vector<uint64_t>{404});
    EXPECT_EQ(NetStateChange(), 0xFFFFFFFFu);

    state = 1;
    event->Set();
    ASSERT_TRUE(WaitUntil([&] { return views.Values().size() == 2; }));
    EXPECT_EQ(reactions.Values(), (std::vector<uint64_t>{0, 1}));
    // Losing the network sends 404 and its return 403, in the order of the changes.
    EXPECT_EQ(views.Values(), (std::vector<uint64_t>{404, 403}));
    EXPECT_EQ(NetStateChange(), 1u);

    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(reactions.Values().size(), 2u) << "stopping is no change of the network";
    plat::RegHives::SetFolder(plat::RegHive::CurrentUser, "");
}
