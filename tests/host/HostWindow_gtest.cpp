// The host window offscreen, with the tests' namespace module registered in a store of the test's own
// and put under Computer: its Computer root and tree, its module view, its local folders, its browser.
#include "host/HostPidl.h"
#include "host/HostWindow.h"
#include "platform/shell/Stream.h"
#include "module/HostTestProbe.h"
#include "vdrive/support/ShellStore.h"

#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QWindow>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <set>

using namespace hosttest;

namespace {

// Gives each test a store of its own with the probe module registered and its namespace placed
// under Computer, so a CHostWindow built afterwards finds the module through registration alone.
// The tests drive the window with clicks and keys on widgets found by object name, and through
// Browser(), then compare list texts, address and status. Settle covers the changes that need the
// event loop to run.
class HostWindowTest : public vdrivetest::ShellStore
{
protected:
    void SetUp() override
    {
        // The store is set up first because both registrations below go into it, and the
        // application object must exist before a test builds a widget.
        ShellStore::SetUp();
        apptest::QtApp();
        RegisterModule(HOST_TEST_MODULE);
        AddJunction(kClsidTestNamespace, kNamespaceName);
    }

    static QStringList Texts(const QListWidget& list)
    {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts;
    }
    // Searches nested items too, but only those already in the tree; gives null when nothing
    // matches and the first match when several do.
    static QTreeWidgetItem* TreeItem(QTreeWidget& tree, const QString& text)
    {
        const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    static void Click(QTreeWidget& tree, QTreeWidgetItem* item)
    {
        // Scrolling comes first because visualItemRect gives viewport coordinates, and a click
        // sent there reaches the item only when it is in view.
        tree.scrollToItem(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }
    // A double click as a person makes it: the press that picks the item, then the double click.
    static void DoubleClick(QListWidget& list, QListWidgetItem* item)
    {
        // The point is worked out once, before the first click; the item is not used again, so
        // nothing here depends on it outliving that click.
        const QPoint at = list.visualItemRect(item).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    }
    static bool Settle(const std::function<bool()>& done)
    {
        return testsupport::WaitUntil([&] {
            // Queued events run before each check, since the test holds the thread and the window
            // could not react between checks otherwise.
            QApplication::processEvents();
            return done();
        });
    }
};

TEST_F(HostWindowTest, ComputerRootListsTheRegisteredNamespaceAndTheTreeEnumeratesIt)
{
    CHostWindow window;
    window.show();
    auto* items = window.findChild<QListWidget*>("items");
    auto* tree = window.findChild<QTreeWidget*>("tree");
    ASSERT_TRUE(items && tree);
    EXPECT_EQ(window.Address(), CHostWindow::kComputerName);
    EXPECT_EQ(Texts(*items), QStringList{QString::fromUtf8(kNamespaceName)});

    QTreeWidgetItem* junction = TreeItem(*tree, QString::fromUtf8(kNamespaceName));
    ASSERT_NE(junction, nullptr);
    // The click makes the junction the current item, which the Right key then acts on; without it
    // the key would go to whatever was current.
    Click(*tree, junction);
    QTest::keyClick(tree, Qt::Key_Right); // opens the item: its folders come from the module's enumerator
    ASSERT_TRUE(junction->isExpanded());
    QStringList children;
    for (int i = 0; i < junction->childCount(); ++i)
        children << junction->child(i)->text(0);
    EXPECT_EQ(children, (QStringList{"Alpha", "Beta"})) << "folders only, in the module's order";
}

TEST_F(HostWindowTest, NamespaceOpensTheModulesViewInsideTheWindowThroughItsBrowser)
{
    CHostWindow window;
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tree");
    Click(*tree, TreeItem(*tree, QString::fromUtf8(kNamespaceName)));

    auto* view = window.findChild<QListWidget*>(kViewListName);
    ASSERT_NE(view, nullptr) << "the module's view sits inside the host's window";
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(Texts(*view), (QStringList{"Alpha", "Beta", "readme.txt"}));
    EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromUtf16(kViewStatus)) << "set by the view through the browser";
    EXPECT_EQ(window.Address(), QString::fromUtf8(kNamespaceName));
    CComPtr<IShellView> active;
    ASSERT_EQ(window.Browser()->QueryActiveShellView(&active), S_OK);
    EXPECT_EQ(active.Get(), window.ActiveView());

    // A double click on a folder in the module's view browses there (BrowseObject, relative).
    QListWidgetItem* alpha = view->findItems("Alpha", Qt::MatchExactly).front();
    DoubleClick(*view, alpha);
    // The list is looked up afresh on each pass because the new folder gets a view of its own
    // under the same object name; the earlier view pointer may be gone by then, and the lookup may
    // find nothing for a moment.
    ASSERT_TRUE(Settle([&] {
        auto* inner = window.findChild<QListWidget*>(kViewListName);
        return inner && Texts(*inner) == QStringList{"Inner"};
    }));
}

TEST_F(HostWindowTest, BrowseObjectToALocalFolderShowsItsFilesAndTheAddressBarOpensOthers)
{
    testsupport::TempDir folder;
    // b.txt is written before a.txt so that creation order cannot pass for the sorted order
    // expected below.
    testsupport::WriteFile(folder.File("b.txt"), "b");
    testsupport::WriteFile(folder.File("a.txt"), "a");
    std::filesystem::create_directory(folder.File("sub"));
    testsupport::WriteFile(folder.File("sub/inside.txt"), "i");

    CHostWindow window;
    window.show();
    PIDLIST_ABSOLUTE pidl = CHostPidl::Path(folder.Path());
    ASSERT_EQ(window.Browser()->BrowseObject(pidl, SBSP_SAMEBROWSER | SBSP_ABSOLUTE), S_OK);
    // The test made this list and frees it itself once BrowseObject has returned.
    ILFree(pidl);
    auto* items = window.findChild<QListWidget*>("items");
    ASSERT_TRUE(Settle([&] { return window.Address() == QString::fromStdString(folder.Path()); }));
    EXPECT_EQ(Texts(*items), (QStringList{"sub", "a.txt", "b.txt"})) << "folders first, then by name";
    EXPECT_TRUE(items->isVisible());

    // A double click opens a folder; the parent is one BrowseObject away.
    DoubleClick(*items, items->item(0));
    EXPECT_EQ(Texts(*items), QStringList{"inside.txt"});
    // With SBSP_PARENT the target is worked out from the current place, so no list is passed.
    ASSERT_EQ(window.Browser()->BrowseObject(nullptr, SBSP_PARENT), S_OK);
    ASSERT_TRUE(Settle([&] { return window.Address() == QString::fromStdString(folder.Path()); }));

    // Typed into the address bar: a folder opens, a missing one leaves the window where it was.
    auto* address = window.findChild<QLineEdit*>("address");
    // Selecting the old text makes the typed path replace it instead of being added to it.
    address->selectAll();
    QTest::keyClicks(address, QString::fromStdString(folder.File("sub")));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(window.LocalPath(), folder.File("sub"));
    address->selectAll();
    QTest::keyClicks(address, QString::fromStdString(folder.File("missing")));
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(window.LocalPath(), folder.File("sub"));
    // The text must go back too: the refused path may not stay in the bar while the window still
    // shows sub.
    EXPECT_EQ(address->text(), QString::fromStdString(folder.File("sub")));
}

TEST_F(HostWindowTest, ViewStateStreamKeepsWhatAViewWroteForItsPlace)
{
    CHostWindow window;
    ASSERT_EQ(window.OpenAddress(QString::fromUtf8(kNamespaceName)), 0);
    IStream* stream = nullptr;
    EXPECT_EQ(window.Browser()->GetViewStateStream(STGM_READ, &stream), E_FAIL) << "nothing kept yet";
    ASSERT_EQ(window.Browser()->GetViewStateStream(STGM_WRITE, &stream), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("state", 5, &written), S_OK);
    stream->Release();
    // Leaving for Computer and coming back shows that the bytes are kept for the place, not just
    // by the view that was open when they were written.
    ASSERT_EQ(window.OpenAddress(CHostWindow::kComputerName), 0);
    ASSERT_EQ(window.OpenAddress(QString::fromUtf8(kNamespaceName)), 0);
    ASSERT_EQ(window.Browser()->GetViewStateStream(STGM_READ, &stream), S_OK);
    char bytes[8] = {};
    ULONG read = 0;
    // Eight bytes are asked for and five were stored, so a short read is expected and SUCCEEDED
    // accepts S_FALSE as well as S_OK.
    ASSERT_TRUE(SUCCEEDED(stream->Read(bytes, sizeof bytes, &read)));
    stream->Release();
    EXPECT_EQ(std::string(bytes, read), "state");
}

// The window as the display shows it when TANSY_SCREENSHOT names a file (the run under Xvfb), else as it
// renders itself; it shows more than a blank area.
TEST_F(HostWindowTest, ShowsTheModulesViewBesideTheTree)
{
    CHostWindow window;
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tree");
    QTreeWidgetItem* junction = TreeItem(*tree, QString::fromUtf8(kNamespaceName));
    Click(*tree, junction);
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_NE(window.findChild<QListWidget*>(kViewListName), nullptr);
    // A window that is not yet exposed has nothing on the display to capture, so the screen grab
    // below must wait for this.
    ASSERT_TRUE(Settle([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    QImage shot;
    if (const char* file = std::getenv("TANSY_SCREENSHOT")) {
        QApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(0).toImage();
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(file)).absolutePath());
        screen.save(QString::fromLocal8Bit(file));
        // The grab covers the whole screen; cutting out the frame rectangle keeps the rest of the
        // display out of the colour count.
        shot = screen.copy(window.frameGeometry());
    } else {
        shot = window.grab().toImage();
    }
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    // A plain fill would give one colour, so at least five distinct ones show that something was
    // drawn.
    EXPECT_GT(colours.size(), 4u);
}

} // namespace
