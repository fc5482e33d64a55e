// Calls from other threads reach the GUI thread: every one runs there, once, and the calls of one
// thread run in the order that thread queued them.
#include "support/NimbraProcess.h"
#include "support/QtApp.h"

#include "skin/GuiCalls.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

using apptest::QtApp;
using apptest::WaitUntil;

TEST(CGuiCalls, CallsFromManyThreadsRunOnTheGuiThreadInTheirOrder)
{
    QApplication& app = QtApp();
    constexpr int kThreads = 8;
    constexpr int kCalls = 200;
    // Touched on the GUI thread only, by the calls themselves.
    std::vector<std::pair<int, int>> ran;
    int offThread = 0;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i)
                CGuiCalls::Post([&, t, i] {
                    if (QThread::currentThread() != app.thread())
                        ++offThread;
                    ran.emplace_back(t, i);
                });
        });
    }
    for (auto& poster : posters)
        poster.join();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return ran.size() == static_cast<size_t>(kThreads * kCalls);
    })) << ran.size()
        << " calls ran";

    EXPECT_EQ(offThread, 0);
    std::vector<int> next(kThreads, 0);
    for (const auto& [t, i] : ran) {
        EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
        next[t] = i + 1;
    }
}
