// A window's endpoint answers on the GUI thread, as a window procedure does, and closing it while a
// sender waits for a GUI thread that is busy (here: closing the endpoint) neither hangs nor loses the
// sender's answer.
#include "support/NimbraProcess.h"
#include "support/QtApp.h"

#include "skin/WndEndpoint.h"

#include "platform/endpoint/EndpointClient.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using apptest::QtApp;
using apptest::WaitUntil;

namespace {

int Send(const char* className, uint64_t code)
{
    int reply = -1000;
    const int rc = plat::EndpointClient::SendToFirst(className, {code, 0, "x"}, &reply, 10000);
    return rc == 0 ? reply : -2000 - rc;
}

} // namespace

TEST(CWndEndpoint, AnswersOnTheGuiThread)
{
    QApplication& app = QtApp();
    CWndEndpoint endpoint;
    QThread* handledOn = nullptr;
    ASSERT_EQ(endpoint.Open("WndEndpointTest_Gui", "",
                            [&](const plat::CopyData& msg) {
                                handledOn = QThread::currentThread();
                                return static_cast<int>(msg.dwData) + 1;
                            }),
              0);
    auto sent = std::async(std::launch::async, [] { return Send("WndEndpointTest_Gui", 41); });
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(sent.get(), 42);
    EXPECT_EQ(handledOn, app.thread());
}

// The GUI thread closes the endpoint while the endpoint's thread waits for that very GUI thread.
TEST(CWndEndpoint, ClosingOnTheGuiThreadNeverWaitsForItself)
{
    QtApp();
    CWndEndpoint endpoint;
    ASSERT_EQ(endpoint.Open("WndEndpointTest_Close", "",
                            [&](const plat::CopyData&) {
                                endpoint.Close();
                                return 7;
                            }),
              0);
    auto sent = std::async(std::launch::async, [] { return Send("WndEndpointTest_Close", 1); });
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(sent.get(), -1) << "a window closed while it answers gives no answer";
    EXPECT_FALSE(endpoint.IsOpen());
    EXPECT_EQ(Send("WndEndpointTest_Close", 1), -2000 - ENOENT);
}
