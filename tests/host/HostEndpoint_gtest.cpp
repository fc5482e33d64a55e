// The host windows' endpoints: the program's refresh request reaches every window, and only the ones
// that show the folder read it again.
#include "app/ShellViews.h"
#include "host/HostWindow.h"

#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QListWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QStringList Texts(const CHostWindow& window)
{
    const auto* list = window.findChild<QListWidget*>("items");
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Sends from another thread while this one serves the windows' endpoints, as the program's request
// arrives from another process.
void SendAndServe(const std::function<void()>& send)
{
    std::atomic<bool> done{false};
    std::thread sender([&] {
        send();
        done = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return done.load();
    }));
    sender.join();
}

TEST(HostEndpoint, RefreshRequestRereadsOnlyTheWindowsThatShowTheFolder)
{
    apptest::QtApp();
    testsupport::TempDir sync;
    const std::string shown = sync.File("shown");
    const std::string other = sync.File("other");
    std::filesystem::create_directories(shown);
    std::filesystem::create_directories(other);
    CHostWindow showing, elsewhere;
    ASSERT_EQ(showing.OpenAddress(QString::fromStdString(shown)), 0);
    ASSERT_EQ(elsewhere.OpenAddress(QString::fromStdString(other)), 0);
    testsupport::WriteFile(shown + "/new.txt", "n");
    testsupport::WriteFile(other + "/new.txt", "n");

    SendAndServe([&] { CShellViews::RefreshViews(shown, {sync.Path()}); });
    EXPECT_EQ(Texts(showing), QStringList{"new.txt"});
    EXPECT_TRUE(Texts(elsewhere).isEmpty()) << "a window on another folder keeps its list";

    // A changed item reaches the window that shows its folder.
    testsupport::WriteFile(other + "/changed.txt", "c");
    SendAndServe([&] { CShellViews::NotifyItemChanged(other + "/changed.txt"); });
    EXPECT_EQ(Texts(elsewhere), (QStringList{"changed.txt", "new.txt"}));
}

} // namespace
