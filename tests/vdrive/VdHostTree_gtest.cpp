// The drive in the shell host's window, offscreen, against the local cloud: the module registered into
// the test's store and put under Computer, the program's sign-in record and lock in place, and the
// account's cache.db already holding its root listing from an earlier sign-in (the module answers a
// first listing from its cache and refreshes it in the background). Opening the drive in the tree shows
// the symbol links and the cloud's root folders.
#include "vdrive/IVDShellFolder.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDShareFileCache.h"
#include "vdrive/VDSignIn.h"
#include "vdrive/LumenfoldClasses.h"
#include "vdrive/support/DriveCloud.h"

#include "host/HostWindow.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/registry/RegKey.h"
#include "support/DiskShaper.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidget>

namespace {

constexpr char kRootId[] = "00019700101000000001";

class VdHostTree : public vdrivetest::DriveCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DriveCloud::SetUp());
        apptest::QtApp();
    }
};

TEST_F(VdHostTree, OpeningTheDriveInTheTreeShowsItsRootFolders)
{
    servertest::CDiskShaper disk(m_cloud);
    ASSERT_EQ(disk.MakeFolders(m_cloud.Account(), kRootId, {"docs", "music"}).size(), 2u);
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
    ASSERT_EQ(key.SetString("RCSLoginInfo", m_cloud.Account() + ";" + Token() + ";PC-HOST;x;y"), plat::kErrorSuccess);
    plat::NamedMutex signedIn(SYNC_LOGIN_MUTEX);
    ASSERT_TRUE(signedIn.TryLock());

    // An earlier sign-in of the same account left the root listing in its cache.db.
    {
        CIVDShellFolder* earlier = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&earlier)));
        IEnumIDList* e = nullptr;
        ASSERT_EQ(earlier->EnumObjects(reinterpret_cast<HWND>(1), 0x20, &e), S_OK);
        e->Release();
        ASSERT_TRUE(testsupport::WaitUntil([] {
            return CVDCache::GetInstance()->IsLoaded(kRootId) && CVDCache::RequestsOutstanding() == 0;
        }));
        earlier->Release();
        CVDCache::GetInstance()->Destroy();
        CVDShareFileCache::GetInstance()->Destroy();
        CVDSignIn::Instance().ResetForTest();
    }

    RegisterModule(LUMENFOLD_MODULE);
    CHostWindow window;
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tree");
    ASSERT_NE(tree, nullptr);
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QStringLiteral("Brindle云盘"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    QTreeWidgetItem* drive = found.front();
    tree->scrollToItem(drive);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(drive).center());
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_TRUE(drive->isExpanded());
    QStringList children;
    for (int i = 0; i < drive->childCount(); ++i)
        children << drive->child(i)->text(0);
    EXPECT_TRUE(children.contains(QStringLiteral("收到的分享"))) << children.join(",").toStdString();
    EXPECT_TRUE(children.contains(QStringLiteral("docs"))) << children.join(",").toStdString();
    EXPECT_TRUE(children.contains(QStringLiteral("music"))) << children.join(",").toStdString();
    // The module's start-up opened its skin package and its own log.
    const std::string logs = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log");
    EXPECT_EQ(testsupport::ReadFile(logs + "/Lumenfold.log").find("skin package did not open"), std::string::npos);
    EXPECT_NE(testsupport::ReadFile(logs + "/VD/Lumenfold.vdrive_gui_tests.log").find("*****虚拟盘初始化成功*****"),
              std::string::npos);
    if (const char* shot = std::getenv("TANSY_SCREENSHOT")) {
        tree->setCurrentItem(drive->child(drive->childCount() - 1));
        QApplication::processEvents();
        const QFileInfo file(QString::fromUtf8(shot));
        QDir().mkpath(file.absolutePath());
        EXPECT_TRUE(window.grab().save(file.absoluteFilePath()));
    }
}

} // namespace
