// The cloud view in the shell host's window, offscreen, the module loaded as the host loads it: opening
// a cloud folder shows its rows in the view's list, and a sync-folder link sends the host's window to
// the local folder it numbers. The program's sign-in record and lock are in place, and the account's
// cache.db already holds the folder's listing from an earlier sign-in.
#include "vdrive/IVDShellFolder.h"
#include "vdrive/LumenfoldClasses.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDPidlMgr.h"
#include "vdrive/VDShareFileCache.h"
#include "vdrive/VDSignIn.h"
#include "vdrive/support/DriveCloud.h"

#include "host/HostPidl.h"
#include "host/HostWindow.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/registry/RegKey.h"
#include "support/DiskShaper.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

namespace {

constexpr char kRootId[] = "00019700101000000001";

class VdHostView : public vdrivetest::DriveCloud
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
    }

    // The catalog's listing left in cache.db by an earlier sign-in of the same account.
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

    // The drive's item in the host's terms: the junction followed by the drive's own list.
    static PIDLIST_ABSOLUTE InDrive(LPCITEMIDLIST item)
    {
        PIDLIST_ABSOLUTE junction = CHostPidl::Junction(CLSID_IVDShellFolder);
        PIDLIST_ABSOLUTE whole = ILCombine(junction, item);
        ILFree(junction);
        return whole;
    }

    static bool Pump(const std::function<bool()>& done)
    {
        return testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return done();
        });
    }

    plat::NamedMutex m_signedIn{SYNC_LOGIN_MUTEX};
};

TEST_F(VdHostView, OpeningACloudFolderShowsItsChildrenInTheViewsList)
{
    servertest::CDiskShaper disk(m_cloud);
    const std::vector<std::string> ids = disk.MakeFolders(m_cloud.Account(), kRootId, {"photos"});
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(disk.MakeFolders(m_cloud.Account(), ids[0], {"2025", "2026"}).size(), 2u);
    ASSERT_EQ(disk.MakeFiles(m_cloud.Account(), ids[0], {"beach.jpg", "notes.txt", "song.mp3"}).size(), 3u);
    ListedEarlier(ids[0]);

    RegisterModule(LUMENFOLD_MODULE);
    CHostWindow window;
    window.resize(800, 500);
    window.show();
    LPITEMIDLIST item = VDPidlMgr::Create(VDItemFields{1, u"photos", std::u16string(ids[0].begin(), ids[0].end())});
    PIDLIST_ABSOLUTE place = InDrive(item);
    VDPidlMgr::Delete(item);
    ASSERT_EQ(window.BrowseTo(place), 0);
    ILFree(place);
    ASSERT_NE(window.ActiveView(), nullptr);
    QWidget* viewWindow = window.findChild<QWidget*>(QStringLiteral("VDViewClass"));
    ASSERT_NE(viewWindow, nullptr);
    // The list shows whichever of its two views the account's mode names.
    QAbstractItemView* list = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (QAbstractItemView* view : viewWindow->findChildren<QAbstractItemView*>())
            if (view->isVisible() && view->model() && view->model()->rowCount() == 5)
                list = view;
        return list != nullptr;
    }));
    QStringList names;
    for (int row = 0; row < 5; ++row)
        names << list->model()->index(row, 0).data().toString();
    EXPECT_EQ(names.mid(0, 2), (QStringList{QStringLiteral("2025"), QStringLiteral("2026")})) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("song.mp3")));
    // The view's endpoint answers for it under the views' class.
    EXPECT_TRUE(plat::EndpointClient::Exists(VD_VIEW_CLASS));

    if (const char* shot = std::getenv("TANSY_SCREENSHOT")) {
        QApplication::processEvents();
        const QFileInfo file(QString::fromUtf8(shot));
        QDir().mkpath(file.absolutePath());
        EXPECT_TRUE(window.grab().save(file.absoluteFilePath()));
    }
    // Leaving the folder closes the view and its endpoint.
    ASSERT_EQ(window.OpenAddress(QString()), 0);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("VDViewClass")), nullptr);
}

TEST_F(VdHostView, ASyncFolderLinkSendsTheWindowToTheSecondLocalSyncFolder)
{
    testsupport::TempDir dirs;
    const std::string first = dirs.File("first");
    const std::string second = dirs.File("second");
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY), plat::kErrorSuccess);
    ASSERT_EQ(key.SetString("SyncDirPath", first + ";" + second + ";"), plat::kErrorSuccess);

    RegisterModule(LUMENFOLD_MODULE);
    CHostWindow window;
    window.show();
    LPITEMIDLIST link = VDPidlMgr::Create(VDItemFields{1, u"同步目录", u"SyncDir:1"});
    PIDLIST_ABSOLUTE place = InDrive(link);
    VDPidlMgr::Delete(link);
    // The view makes no window: the host shows the local folder in its place.
    EXPECT_EQ(window.BrowseTo(place), -1);
    ILFree(place);
    ASSERT_TRUE(Pump([&] { return window.LocalPath() == second; })) << window.LocalPath();
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("VDViewClass")), nullptr);
}

} // namespace
