// Drags with the cloud drive in the shell host's window, offscreen, driven by pointer and key events:
// local files and cloud items over the cloud view's list (its drop target registered as the view
// registers it) show the copy and the move effect, and cloud files dropped on a local folder start a
// download while the copy hook keeps the placeholder from being copied. The host loads the module as
// it loads it in use; the dragged data object is the test's own (the view's drag start belongs to the
// view), with a recording download job.
#include "vdrive/IVDDataObject.h"
#include "vdrive/IVDDropSource.h"
#include "vdrive/IVDShellFolder.h"
#include "vdrive/LumenfoldClasses.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDDownloadHandOver.h"
#include "vdrive/VDDropFolder.h"
#include "vdrive/VDPidlMgr.h"
#include "vdrive/VDShareFileCache.h"
#include "vdrive/VDSignIn.h"
#include "vdrive/support/DriveCloud.h"

#include "host/HostPidl.h"
#include "host/HostWindow.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/core/NamedMutex.h"
#include "platform/registry/RegKey.h"
#include "platform/shellqt/DataObjectMime.h"
#include "platform/shellqt/DragDrop.h"
#include "platform/shellqt/WidgetHandle.h"
#include "support/DiskShaper.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>

namespace {

constexpr char kRootId[] = "00019700101000000001";

std::vector<VDDownloadStart> g_downloads;

// A recording job with a placeholder of this process, as a real job's.
std::string RecordDownload(const VDDownloadStart& start)
{
    g_downloads.push_back(start);
    std::string placeholder;
    vddrop::OpenSlot(&placeholder);
    return placeholder;
}

class VdViewDrag : public vdrivetest::DriveCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DriveCloud::SetUp());
        apptest::QtApp();
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("RCSLoginInfo", m_cloud.Account() + ";" + Token() + ";PC-HOST;x;y"),
                  plat::kErrorSuccess);
        ASSERT_TRUE(m_signedIn.TryLock());
        g_downloads.clear();
        m_starter = vddownload::SetStarter(&RecordDownload);
    }
    void TearDown() override
    {
        vddownload::SetStarter(m_starter);
        DriveCloud::TearDown();
    }

    void ListedEarlier(const std::string& id)
    {
        CIVDShellFolder* earlier = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&earlier)));
        LPITEMIDLIST list = VDPidlMgr::Create(VDItemFields{1, u"x", std::u16string(id.begin(), id.end())});
        earlier->SetFolderList(list);
        VDPidlMgr::Delete(list);
        IEnumIDList* e = nullptr;
        ASSERT_EQ(earlier->EnumObjects(reinterpret_cast<HWND>(1), 0x60, &e), S_OK);
        e->Release();
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return CVDCache::GetInstance()->IsLoaded(id) && CVDCache::RequestsOutstanding() == 0; }));
        earlier->Release();
        CVDCache::GetInstance()->Destroy();
        CVDShareFileCache::GetInstance()->Destroy();
        CVDSignIn::Instance().ResetForTest();
    }

    static bool Pump(const std::function<bool()>& done)
    {
        return testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return done();
        });
    }

    // Two cloud files of the test's own data object (a drag: mode 0 with a drag source).
    IDataObject* CloudFiles(CIVDDropSource* source)
    {
        CIVDShellFolder* folder = nullptr;
        EXPECT_TRUE(SUCCEEDED(CreateComObjectRaw(&folder)));
        LPITEMIDLIST a = VDPidlMgr::Create(VDItemFields{2, u"a.txt", u"f1"});
        LPITEMIDLIST b = VDPidlMgr::Create(VDItemFields{2, u"b.txt", u"f2"});
        PidlListNode second{nullptr, b};
        PidlListNode first{&second, a};
        IDataObject* data = nullptr;
        EXPECT_EQ(VDMakeDataObject(folder, &first, 0, source, &data), S_OK);
        VDPidlMgr::Delete(a);
        VDPidlMgr::Delete(b);
        folder->Release();
        return data;
    }

    plat::NamedMutex m_signedIn{SYNC_LOGIN_MUTEX};
    VDDownloadStarter m_starter = nullptr;
};

// What the platform's drag delivers to the widget under the pointer: an enter and a move at widget's
// centre, with the buttons and keys of a drag. The offscreen platform runs no drag loop of its own, so
// the test hands the widget the events the loop would. The action the widget answers.
Qt::DropAction DragOver(QMimeData* mime, QWidget* over, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    const QPointF at = QRectF(over->rect()).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(over, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(over, &move);
    const Qt::DropAction action = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    if (const char* shot = std::getenv("TANSY_SCREENSHOT")) {
        const QFileInfo file(QString::fromUtf8(shot));
        QDir().mkpath(file.absolutePath());
        over->window()->grab().save(file.absoluteFilePath());
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(over, &leave);
    return action;
}

TEST_F(VdViewDrag, OverTheCloudViewLocalFilesShowTheCopyEffectAndCloudItemsTheMoveEffect)
{
    servertest::CDiskShaper disk(m_cloud);
    const std::vector<std::string> ids = disk.MakeFolders(m_cloud.Account(), kRootId, {"photos"});
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(disk.MakeFolders(m_cloud.Account(), ids[0], {"2025", "2026"}).size(), 2u);
    ListedEarlier(ids[0]);

    RegisterModule(LUMENFOLD_MODULE);
    CHostWindow window;
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LPITEMIDLIST item = VDPidlMgr::Create(VDItemFields{1, u"photos", std::u16string(ids[0].begin(), ids[0].end())});
    PIDLIST_ABSOLUTE junction = CHostPidl::Junction(CLSID_IVDShellFolder);
    PIDLIST_ABSOLUTE place = ILCombine(junction, item);
    ILFree(junction);
    VDPidlMgr::Delete(item);
    ASSERT_EQ(window.BrowseTo(place), 0);
    ILFree(place);
    QWidget* list = window.findChild<QWidget*>(QStringLiteral("SysListView32"));
    ASSERT_NE(list, nullptr);
    // The folder's rows are in before anything is dragged over them.
    ASSERT_TRUE(Pump([&] {
        for (QAbstractItemView* view : list->findChildren<QAbstractItemView*>())
            if (view->isVisible() && view->model() && view->model()->rowCount() == 2)
                return true;
        return false;
    }));

    // The view registers its folder's drop target on its list.
    CComPtr<IShellFolder> folder;
    ASSERT_EQ(CoCreateInstance(CLSID_IVDShellFolder, nullptr, CLSCTX_INPROC_SERVER, IID_IShellFolder, folder.PutVoid()),
              S_OK);
    CComPtr<IDropTarget> target;
    ASSERT_EQ(folder->CreateViewObject(HwndOf(&window), IID_IDropTarget, target.PutVoid()), S_OK);
    ASSERT_EQ(RegisterDragDrop(HwndOf(list), target.Get()), S_OK);
    EXPECT_EQ(RegisterDragDrop(HwndOf(list), target.Get()), DRAGDROP_E_ALREADYREGISTERED);

    testsupport::TempDir local;
    std::ofstream(local.File("photo.jpg")) << "jpeg";
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QString::fromStdString(local.File("photo.jpg")))});
    EXPECT_EQ(DragOver(files, list), Qt::CopyAction);
    // Whatever keys are held.
    EXPECT_EQ(DragOver(files, list, Qt::ShiftModifier), Qt::CopyAction);
    delete files;

    CIVDDropSource* source = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&source)));
    IDataObject* cloud = CloudFiles(source);
    ASSERT_NE(cloud, nullptr);
    {
        CDataObjectMime mime(cloud);
        EXPECT_EQ(DragOver(&mime, list), Qt::MoveAction);
        EXPECT_EQ(DragOver(&mime, list, Qt::ControlModifier), Qt::MoveAction);
    }
    // Nothing was dropped: no download, nothing uploaded.
    EXPECT_TRUE(g_downloads.empty());
    cloud->Release();
    source->Release();
    EXPECT_EQ(RevokeDragDrop(HwndOf(list)), S_OK);
}

TEST_F(VdViewDrag, CloudFilesDroppedOnALocalFolderStartADownloadAndTheHookKeepsThePlaceholderThere)
{
    testsupport::TempDir local;
    std::filesystem::create_directories(local.File("dest"));
    std::filesystem::create_directories(local.File("other"));
    RegisterModule(LUMENFOLD_MODULE);
    CHostWindow window;
    window.resize(800, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(local.Path())), 0);
    auto* items = window.findChild<QListWidget*>(QStringLiteral("items"));
    ASSERT_NE(items, nullptr);
    QListWidgetItem* dest = nullptr;
    ASSERT_TRUE(Pump([&] {
        const auto found = items->findItems(QStringLiteral("dest"), Qt::MatchExactly);
        dest = found.isEmpty() ? nullptr : found.front();
        return dest != nullptr;
    }));
    QWidget* viewport = items->viewport();
    const QPoint at = items->visualItemRect(dest).center();

    CIVDDropSource* source = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&source)));
    IDataObject* cloud = CloudFiles(source);
    ASSERT_NE(cloud, nullptr);
    {
        CDataObjectMime mime(cloud);
        // Over the folder row: a copy, and nothing is read yet.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        EXPECT_TRUE(g_downloads.empty());
        // The button goes up: the drag loop asks the source, then the target reads the file list.
        EXPECT_EQ(source->QueryContinueDrag(0, 0), DRAGDROP_S_DROP);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }
    ASSERT_EQ(g_downloads.size(), 1u);
    EXPECT_EQ(g_downloads[0].mode, 0);
    // The copy hook refused the placeholder: the folder is as empty as before.
    EXPECT_TRUE(std::filesystem::is_empty(local.File("dest")));
    EXPECT_FALSE(std::filesystem::exists(local.File("dest/$$LumenfoldDownload")));
    cloud->Release();
    source->Release();
}

} // namespace
