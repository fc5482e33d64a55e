// The local sync disk in the shell host's window, offscreen, against the local cloud: the module
// registered into the test's store and put under Computer, the program's sign-in record and its
// SyncDir values in place. The root (no view of its own yet) is the host's plain list of the user's
// sync folders; activating one sends the same window to the real folder, and with no host window to
// send, a new window opens there.
#include "vdrive/IVDShellFolder2.h"
#include "vdrive/support/DriveCloud.h"

#include "host/HostWindow.h"
#include "platform/com/ComPtr.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ShellWindows.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>
#include <memory>

namespace {

constexpr char kUserId[] = "400000000012";
constexpr char kSyncDiskName[] = "Brindle本地同步盘";

class VdSyncDiskHost : public vdrivetest::DriveCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DriveCloud::SetUp());
        apptest::QtApp();
        plat::RegKey quorlane;
        ASSERT_EQ(quorlane.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
        ASSERT_EQ(quorlane.SetString("RCSLoginInfo", m_cloud.Account() + ";" + Token() + ";PC-HOST;x;y"),
                  plat::kErrorSuccess);
        plat::RegKey tansy;
        ASSERT_EQ(tansy.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(tansy.SetString("User_ID", kUserId), plat::kErrorSuccess);
        m_photos = AddSyncDir("10020261217000000001", "Photos");
        m_music = AddSyncDir("10020261217000000002", "Music");
        testsupport::WriteFile(m_photos + "/a.jpg", "jpeg");
        RegisterModule(LUMENFOLD_MODULE);
    }

    std::string AddSyncDir(const std::string& catalogId, const std::string& name)
    {
        const std::string path = m_folders.File(name);
        EXPECT_TRUE(plat::Folders::MakeDirs(path));
        plat::RegKey key;
        EXPECT_EQ(key.Create(plat::RegHive::CurrentUser, "Software\\Quorlane\\Tansy\\SyncDir"),
                  plat::kErrorSuccess);
        EXPECT_EQ(key.SetString(std::string(kUserId) + catalogId, path), plat::kErrorSuccess);
        return path;
    }

    // Opens the sync disk from the Computer root of the tree, as a person clicks it.
    static void OpenSyncDisk(CHostWindow& window)
    {
        auto* tree = window.findChild<QTreeWidget*>("tree");
        ASSERT_NE(tree, nullptr);
        const QList<QTreeWidgetItem*> found =
            tree->findItems(QString::fromUtf8(kSyncDiskName), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        tree->scrollToItem(found.front());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.front()).center());
        ASSERT_EQ(window.Address(), QString::fromUtf8(kSyncDiskName));
    }

    static QStringList Texts(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    static void Activate(QListWidget* list, const QString& text)
    {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const QPoint at = list->visualItemRect(found.front()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::keyClick(list, Qt::Key_Return);
    }

    static int HostWindows()
    {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CHostWindow*>(w))
                ++count;
        return count;
    }

    testsupport::TempDir m_folders;
    std::string m_photos;
    std::string m_music;
};

TEST_F(VdSyncDiskHost, ActivatingASyncFolderBrowsesTheSameWindowToTheRealFolder)
{
    const std::string behaviour = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/Behavior.log");
    CHostWindow window;
    window.show();
    ASSERT_NO_FATAL_FAILURE(OpenSyncDisk(window));
    auto* items = window.findChild<QListWidget*>("SyncDiskList");
    ASSERT_NE(items, nullptr);
    // The sync disk's own view, sorted by the folder's comparison (the full paths).
    EXPECT_EQ(Texts(items), (QStringList{"Music", "Photos"}));
    if (const char* shot = std::getenv("TANSY_SCREENSHOT")) {
        items->setCurrentRow(0);
        QApplication::processEvents();
        const QFileInfo file(QString::fromUtf8(shot));
        QDir().mkpath(file.absolutePath());
        EXPECT_TRUE(window.grab().save(file.absoluteFilePath()));
    }
    // The root's view was asked for: its operation record is written.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::ReadFile(behaviour).find("30300120") != std::string::npos; }));

    const int windows = HostWindows();
    ASSERT_NO_FATAL_FAILURE(Activate(items, "Photos"));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return window.LocalPath() == m_photos;
    })) << window.Address().toStdString();
    // The real folder in the host's own list, in the same window.
    auto* files = window.findChild<QListWidget*>("items");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(Texts(files), QStringList{"a.jpg"});
    EXPECT_EQ(window.Address(), QString::fromStdString(m_photos));
    EXPECT_EQ(HostWindows(), windows);

    // The same asked of a sync folder's object directly: no view, and the window goes to the folder.
    CIVDShellFolder2* root = nullptr;
    ASSERT_EQ(CreateComObjectRaw(&root), S_OK);
    CComPtr<CIVDShellFolder2> kept;
    kept.Attach(root);
    LPITEMIDLIST music = VDPidlMgr2::Create(VDSYNCDIR_FOLDER, plat::TextCodec::Utf8ToUtf16(m_music));
    CComPtr<IShellFolder> folder;
    ASSERT_EQ(root->BindToObject(music, nullptr, IID_IShellFolder, folder.PutVoid()), S_OK);
    VDPidlMgr2::Delete(music);
    void* view = reinterpret_cast<void*>(1);
    EXPECT_EQ(folder->CreateViewObject(nullptr, IID_IShellView, &view), E_NOINTERFACE);
    EXPECT_EQ(view, nullptr);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return window.LocalPath() == m_music;
    }));
    EXPECT_EQ(HostWindows(), windows);
}

TEST_F(VdSyncDiskHost, WithNoHostWindowToSendASyncFolderOpensInANewWindow)
{
    std::unique_ptr<CHostWindow> window = std::make_unique<CHostWindow>();
    window->show();
    ASSERT_NO_FATAL_FAILURE(OpenSyncDisk(*window));
    // The window the user worked in is gone from the shell-windows table (as when it closed while the
    // request was on its way): a sync folder asked for its view opens in a window of its own.
    RevokeShellWindow(reinterpret_cast<HWND>(window.get()));
    const int windows = HostWindows();
    CIVDShellFolder2* root = nullptr;
    ASSERT_EQ(CreateComObjectRaw(&root), S_OK);
    CComPtr<CIVDShellFolder2> kept;
    kept.Attach(root);
    LPITEMIDLIST music = VDPidlMgr2::Create(VDSYNCDIR_FOLDER, plat::TextCodec::Utf8ToUtf16(m_music));
    CComPtr<IShellFolder> folder;
    ASSERT_EQ(root->BindToObject(music, nullptr, IID_IShellFolder, folder.PutVoid()), S_OK);
    VDPidlMgr2::Delete(music);
    void* view = nullptr;
    EXPECT_EQ(folder->CreateViewObject(nullptr, IID_IShellView, &view), E_NOINTERFACE);
    ASSERT_EQ(HostWindows(), windows + 1);
    CHostWindow* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* host = qobject_cast<CHostWindow*>(w); host && host != window.get())
            opened = host;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->LocalPath(), m_music);
    EXPECT_TRUE(opened->isVisible());
    // The first window stays where it was.
    EXPECT_EQ(window->Address(), QString::fromUtf8(kSyncDiskName));
    delete opened;
}

// Local files dragged over the sync disk's list and dropped there: the sync disk answers no effect at
// every step, so the source (which would delete what a move target took) keeps its files.
TEST_F(VdSyncDiskHost, LocalFilesDroppedOnTheSyncDiskReportNoEffectAndStay)
{
    testsupport::TempDir source;
    const std::string file = source.File("report.txt");
    testsupport::WriteFile(file, "keep me");
    CHostWindow window;
    window.show();
    ASSERT_NO_FATAL_FAILURE(OpenSyncDisk(window));
    auto* items = window.findChild<QListWidget*>("SyncDiskList");
    ASSERT_NE(items, nullptr);
    QWidget* viewport = items->viewport();
    const QPointF at = items->visualItemRect(items->item(0)).center();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at.toPoint(), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
    // A list that refused the drag's entry is not offered the rest of it.
    QDragMoveEvent move(at.toPoint(), offered, &mime, Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(at, offered, &mime, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_FALSE(drop.isAccepted());

    EXPECT_EQ(testsupport::ReadFile(file), "keep me");
    EXPECT_EQ(plat::Folders::Names(source.Path()), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(plat::Folders::Names(m_photos), std::vector<std::string>{"a.jpg"});
    EXPECT_TRUE(plat::Folders::Names(m_music).empty());
    EXPECT_EQ(window.Address(), QString::fromUtf8(kSyncDiskName));
}

} // namespace
