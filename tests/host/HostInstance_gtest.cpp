// One host per user: a second start of the program, another process, hands its place to the running
// host (here this test's window), which opens it.
#include "app/ShellViews.h"
#include "host/HostInstance.h"
#include "host/HostWindow.h"

#include "support/ChildProcess.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

TEST(HostInstance, SecondStartHandsItsPlaceToTheRunningHost)
{
    apptest::QtApp();
    testsupport::TempDir folder;
    testsupport::WriteFile(folder.File("one.txt"), "1");
    testsupport::WriteFile(folder.File("two.txt"), "2");
    CHostWindow window;
    CHostInstance instance;
    // The callback holds the window by reference; the window is declared before the instance, so
    // it is destroyed after it.
    ASSERT_TRUE(instance.Claim([&](const std::string& place, const std::string& item) {
        return window.OpenSelected(QString::fromStdString(place), QString::fromStdString(item));
    }));
    // The first instance still holds its claim here, so a second one is refused even within the
    // same process.
    CHostInstance second;
    EXPECT_FALSE(second.Claim([](const std::string&, const std::string&) { return 0; })) << "one host per user";

    testsupport::ChildProcess start;
    ASSERT_TRUE(start.Start(TANSY_HOST_PROGRAM, {folder.Path(), "two.txt"}, {"QT_QPA_PLATFORM=offscreen"}));
    std::optional<int> status;
    // Each pass serves this thread's events, then waits at most 10 ms for the exit; one long wait
    // would leave the child's request unserved while the child waits for its answer.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        status = start.WaitExit(std::chrono::milliseconds(10));
        return status.has_value();
    }));
    EXPECT_EQ(*status, 0) << "the second start ends once the host took its place";
    EXPECT_EQ(window.LocalPath(), folder.Path());
    const auto* items = window.findChild<QListWidget*>("items");
    ASSERT_NE(items->currentItem(), nullptr);
    EXPECT_EQ(items->currentItem()->text(), "two.txt") << "the item asked for is selected";
}

TEST(HostInstance, OpenRequestsAreDecodedStrictly)
{
    std::string place, item;
    EXPECT_TRUE(CShellViews::DecodeOpenPlace(CShellViews::EncodeOpenPlace("/a/b", "c.txt"), place, item));
    EXPECT_EQ(place, "/a/b");
    EXPECT_EQ(item, "c.txt");
    // A place with no NUL after it is valid, and the item left as "c.txt" by the decode above must
    // be cleared.
    EXPECT_TRUE(CShellViews::DecodeOpenPlace("/a", place, item));
    EXPECT_EQ(item, "");
    // The explicit lengths keep the embedded NULs, where a plain literal would end at the first.
    // Here the place before the NUL is empty; the next input splits into "/a", "b" and "c", one
    // part too many.
    EXPECT_FALSE(CShellViews::DecodeOpenPlace(std::string("\0x", 2), place, item)) << "no place";
    EXPECT_FALSE(CShellViews::DecodeOpenPlace(std::string("/a\0b\0c", 6), place, item)) << "one item at most";
}

} // namespace
