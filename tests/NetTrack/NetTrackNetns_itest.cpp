// The tracker on a real machine's notifications: in a network namespace of the test's own, with one
// link that is up, the network is unusable while the link has no IPv4 address, usable after the check
// that follows adding one, and unusable again at once when it goes. As root (CI) the namespace is the
// test thread's own; otherwise the test runs again in a child that is root of a user namespace, and is
// skipped only where the kernel refuses user namespaces.
#include "Netns.h"

#include "inc/NetTrack/IInetTracker.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kGenerous = 30000; // ms; the check follows an address change after 2 s

void CheckAddressChanges(nettracktest::CNetnsScope& netns)
{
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

TEST(NetTrackNetns, AddressChangesInTheNamespaceReachTheFlag)
{
    nettracktest::CNetnsScope netns;
    if (netns.Ready())
        return CheckAddressChanges(netns);
    if (nettracktest::InUserNamespaceRun())
        GTEST_SKIP() << "root of a user namespace, yet " << netns.Why();

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const nettracktest::CUserNamespaceRun run =
        nettracktest::RunInUserNamespace(std::string(test->test_suite_name()) + "." + test->name());
    if (!run.refused.empty())
        GTEST_SKIP() << "no namespace of its own without root, and the kernel refuses user namespaces ("
                     << run.refused << ")";
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "in a user namespace, status " << run.status << ":\n"
        << run.output;
    if (run.output.find("[  SKIPPED ]") != std::string::npos)
        GTEST_SKIP() << "skipped in a user namespace:\n" << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

} // namespace
