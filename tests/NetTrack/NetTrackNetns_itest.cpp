// The tracker on a real machine's notifications: in a network namespace of the test's own, with one
// link that is up, the network is unusable while the link has no IPv4 address, usable after the check
// that follows adding one, and unusable again at once when it goes. Needs root (CI); skipped otherwise.
#include "Netns.h"

#include "inc/NetTrack/IInetTracker.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kGenerous = 30000; // ms; the check follows an address change after 2 s

TEST(NetTrackNetns, AddressChangesInTheNamespaceReachTheFlag)
{
    nettracktest::CNetnsScope netns;
    if (!netns.Ready())
        GTEST_SKIP() << netns.Why();

    // No server registered: a check reports usable without a request (nothing to reach in here).
    IInetTracker::Clear();
    auto event = std::make_shared<plat::Event>(false, false);
    IInetTracker::Attach(event);
    // The tracker's thread starts from this thread, so it watches the namespace too.
    ASSERT_EQ(IInetTracker::StartNetTrack(), 1);
    ASSERT_TRUE(event->Wait(kGenerous)) << "no event for the address-less start";
    EXPECT_EQ(IInetTracker::s_isNetWork, 0);

    ASSERT_EQ(netns.AddAddress("10.77.0.1", 24), 0);
    ASSERT_TRUE(event->Wait(kGenerous)) << "no check after the address appeared";
    EXPECT_EQ(IInetTracker::s_isNetWork, 1);

    ASSERT_EQ(netns.DeleteAddress("10.77.0.1", 24), 0);
    ASSERT_TRUE(event->Wait(kGenerous)) << "no event after the address went";
    EXPECT_EQ(IInetTracker::s_isNetWork, 0);

    IInetTracker::DeAttach();
    IInetTracker::ShutDownNetTrack();
    EXPECT_EQ(IInetTracker::s_isNetWork, 1);
}

} // namespace
