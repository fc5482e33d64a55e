// The cloud folder chooser against the local cloud, opened as the file manager's menu and the virtual
// drive open it: the phone folders lead the tree, the saved default is preselected (or nothing when it
// has gone), new folders are made in place (refused 10 levels down, and with a forbidden character
// before any request), a failed listing tells the table's text, OK starts the upload or remembers the
// share-save target, and Esc gives the paths up. With TANSY_SCREENSHOT set
// (app_selfolder_screenshot runs it so under Xvfb) the filled chooser is kept as a picture.
#include "support/OverlayTree.h"
#include "support/UploadCloud.h"
#include "support/WindowShot.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "app/OneClickUploadDlg.h"
#include "app/Selfolderdlg.h"
#include "app/Tansy.h"
#include "app/UIEditEx.h"
#include "app/UITreeCtrlEx.h"
#include "engine/tansyi.h"
#include "inc/server/src/AasRecords.h"
#include "inc/server/src/ICatalog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using apptest::ModalAnswer;
using apptest::Pump;
using apptest::SettleUntil;

namespace {

constexpr char kUserId[] = "4002026121700000007";
constexpr char kVideos[] = "00019700101000000044";
constexpr char kPictures[] = "00019700101000000043";
constexpr char kDocuments[] = "00019700101000000046";

class SelfolderCloud : public apptest::UploadCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UploadCloudTest::SetUp());
        ThirdPartyAasLoginRsp login;
        login.strUserId = kUserId;
        TANSYI_SetAasRsp(login);
        theApp.SetUIDatabaseSource([this]() -> IDatabase* { return &m_db; });
    }
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<CSelfolderdlg*>(window) || qobject_cast<COneClickUploadDlg*>(window))
                window->deleteLater();
        Pump();
        theApp.SetUIDatabaseSource(nullptr);
        TANSYI_SetAasRsp({});
        UploadCloudTest::TearDown();
    }

    // The chooser the shell opened last (the one shown), once its listing has answered.
    static QPointer<CSelfolderdlg> Chooser()
    {
        QPointer<CSelfolderdlg> shown;
        SettleUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* chooser = qobject_cast<CSelfolderdlg*>(window); chooser && chooser->isVisible())
                    shown = chooser;
            return shown && Button(shown, "OKBtn")->isEnabled();
        });
        return shown;
    }
    static QAbstractButton* Button(QWidget* window, const char* name)
    {
        return window->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    static void Click(QWidget* window, const char* name)
    {
        QAbstractButton* button = Button(window, name);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Clicks the node's row as a person does.
    static void ClickItem(CUITreeCtrlEx* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    static std::vector<std::string> TopNames(CUITreeCtrlEx* tree)
    {
        std::vector<std::string> names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            names.push_back(tree->GetItemName(tree->topLevelItem(i)));
        return names;
    }
    static QTreeWidgetItem* Find(CUITreeCtrlEx* tree, const std::string& id)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if (tree->GetItemId(*it) == id)
                return *it;
        return nullptr;
    }
    // Types a name into the tree's open editor and ends it with Enter.
    static void TypeName(CUITreeCtrlEx* tree, const QString& name)
    {
        CUIEditEx* editor = tree->Editor();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The folders of the root as the cloud lists them in its whole tree.
    std::vector<std::string> ServerOrder()
    {
        tagGetWholeCatalogParam param;
        param.ownerMSISDN = Account();
        tagGetWholeCatalogRet tree;
        EXPECT_EQ(CICatalog::GetWholeCatalog(param, tree, false, nullptr), 0);
        std::vector<std::string> names;
        for (const tagGetWholeCatalogRet& child : tree.childNodeList)
            names.push_back(child.catalogName);
        return names;
    }
    // A phone folder of the account at the top of its disk: the user id and the folder's fixed suffix.
    std::string MakePhoneFolder(const std::string& name, const char* suffix)
    {
        Json::Value request;
        request["account"] = Account();
        request["names"].append(name);
        request["fixed_id"] = kUserId + std::string(suffix);
        EXPECT_EQ(Control("/localcloud/control/catalogs", request)["result"].asInt(), 0) << name;
        return request["fixed_id"].asString();
    }
    std::string Saved()
    {
        std::string value;
        m_db.GetConfigValue(STR_DEFAULT_FOLDER, value);
        return value;
    }

    apptest::FakeUIDatabase m_db;
};

TEST_F(SelfolderCloud, ThePhoneFoldersLeadThenTheServerOrderAndAGoneDefaultSelectsNothing)
{
    MakeFolder("00019700101000000001", "Zeta");
    MakePhoneFolder("手机图片", kPictures);
    const std::string videos = MakePhoneFolder("手机视频", kVideos);
    const std::string alpha = MakeFolder("00019700101000000001", "Alpha");
    MakeFolder(alpha, "Inner");
    m_db.SetConfigValue(STR_DEFAULT_FOLDER, "10020261217999999999"); // a folder that has gone

    testsupport::WriteFile(m_dir.File("a.txt"), "abc");
    theApp.ShowUpLoadSelFileDlg(m_dir.File("a.txt"));
    QPointer<CSelfolderdlg> chooser = Chooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("选择云端保存位置"));
    CUITreeCtrlEx* tree = chooser->Tree();
    std::vector<std::string> expected{"手机视频", "手机图片"};
    for (const std::string& name : ServerOrder())
        if (name != "手机视频" && name != "手机图片")
            expected.push_back(name);
    EXPECT_EQ(TopNames(tree), expected) << "no blank entry stands for the missing documents folder";
    EXPECT_EQ(expected.size(), 5u);
    ASSERT_NE(Find(tree, alpha), nullptr);
    EXPECT_EQ(Find(tree, alpha)->childCount(), 1);
    EXPECT_FALSE(tree->FolderPixmap(Find(tree, videos)).toImage() ==
                 tree->FolderPixmap(Find(tree, alpha)).toImage())
        << "the phone folders show their own pictures";
    EXPECT_TRUE(tree->selectedItems().isEmpty()) << "the saved folder is gone: nothing is chosen";

    Click(chooser, "OKBtn");
    Pump();
    EXPECT_TRUE(chooser->isVisible()) << "OK without a folder only logs";
    EXPECT_EQ(chooser->GetResult(), -1);

    ClickItem(tree, Find(tree, m_folderId));
    Click(chooser, "OKBtn");
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(chooser->GetResult(), 0);
    EXPECT_EQ(chooser->GetSelCatalogId(), m_folderId);
    EXPECT_EQ(chooser->GetSelPath(), "Up\\");
    EXPECT_EQ(Saved(), m_folderId);
    // The upload into the chosen folder runs to its end.
    QPointer<COneClickUploadDlg> upload;
    ASSERT_TRUE(SettleUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<COneClickUploadDlg*>(window))
                upload = found;
        return upload && upload->findChild<QLabel*>("UPloadStateStatic")->text() == QStringLiteral("已完成");
    }));
    EXPECT_EQ(upload->findChild<QLabel*>("UPloadPathStatic")->text(), QStringLiteral("上传到：Up"));
    EXPECT_EQ(CloudFile("a.txt", m_folderId)["size"].asInt64(), 3);
}

TEST_F(SelfolderCloud, NewFoldersAreMadeInPlaceTenLevelsAtMostAndForbiddenNamesNeverLeave)
{
    std::string deep = "00019700101000000001";
    std::vector<std::string> chain;
    for (int level = 1; level <= 9; ++level) {
        deep = MakeFolder(deep, "L" + std::to_string(level));
        chain.push_back(deep);
    }
    m_db.SetConfigValue(STR_DEFAULT_FOLDER, chain[8]);
    theApp.ShowUpLoadSelFileDlg(m_dir.File("none.txt"));
    QPointer<CSelfolderdlg> chooser = Chooser();
    ASSERT_TRUE(chooser);
    CUITreeCtrlEx* tree = chooser->Tree();
    ASSERT_EQ(tree->currentItem(), Find(tree, chain[8])) << "the saved folder is preselected, 9 levels down";
    EXPECT_EQ(chooser->GetSelectedDepth(), 9);

    std::vector<std::string> texts;
    auto keepText = [&texts](QDialog& box) {
        texts.push_back(
            box.findChild<QWidget*>("TipIconAndContentBtn")->property("text").toString().toStdString());
    };
    {
        ModalAnswer answer("OKBtn", keepText);
        Click(chooser, "NewFolderBtn");
        ASSERT_TRUE(SettleUntil([&] { return answer.Answered(); }));
    }
    EXPECT_EQ(texts, std::vector<std::string>{"新建子文件夹最多可以支持10层！"});
    EXPECT_EQ(tree->PendingItem(), nullptr) << "no placeholder";

    // One level up a sub-folder may still go.
    ClickItem(tree, Find(tree, chain[7]));
    EXPECT_EQ(chooser->GetSelectedDepth(), 8);
    Click(chooser, "NewFolderBtn");
    ASSERT_TRUE(tree->IsEditing());
    TypeName(tree, QStringLiteral("Ninth"));
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(Names(chain[7]), (std::set<std::string>{"L9", "Ninth"}));
    QTreeWidgetItem* made = tree->currentItem();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(tree->GetItemName(made), "Ninth");
    EXPECT_EQ(made->parent(), Find(tree, chain[7]));
    EXPECT_FALSE(tree->GetItemId(made).empty());

    // On a top-level folder, with a name the cloud cannot hold: refused before any request leaves.
    ClickItem(tree, Find(tree, m_folderId));
    Click(chooser, "NewFolderBtn");
    ASSERT_TRUE(tree->IsEditing());
    WatchRequests();
    texts.clear();
    {
        ModalAnswer answer("OKBtn", keepText);
        TypeName(tree, QStringLiteral("A&B"));
        ASSERT_TRUE(SettleUntil([&] { return answer.Answered(); }));
    }
    EXPECT_EQ(WatchedRequests(), 0) << "no request reached the cloud";
    EXPECT_EQ(texts, std::vector<std::string>{GetErrorCodeText(9156)});
    EXPECT_EQ(tree->PendingItem(), nullptr);
    EXPECT_EQ(Find(tree, m_folderId)->childCount(), 0) << "no item stays";
    ASSERT_TRUE(m_cloud.ClearFaults());
    EXPECT_TRUE(Names(m_folderId).empty());

    // A plain name on the top-level folder is made there and selected.
    Click(chooser, "NewFolderBtn");
    TypeName(tree, QStringLiteral("Reports"));
    EXPECT_EQ(Names(m_folderId), std::set<std::string>{"Reports"});
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->GetItemName(tree->currentItem()), "Reports");
    EXPECT_TRUE(tree->currentItem()->isSelected());
}

TEST_F(SelfolderCloud, AFailedListingTellsTheTablesTextAndLeavesTheButtonsOff)
{
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "getWholeCatalog", .action = "result", .resultCode = -10}));
    std::vector<std::string> texts;
    ModalAnswer answer("OKBtn", [&texts](QDialog& box) {
        texts.push_back(
            box.findChild<QWidget*>("TipIconAndContentBtn")->property("text").toString().toStdString());
    });
    theApp.ShowUpLoadSelFileDlg(m_dir.File("none.txt"));
    ASSERT_TRUE(SettleUntil([&] { return answer.Answered(); }));
    EXPECT_EQ(texts, std::vector<std::string>{GetErrorCodeText(-10)});
    QPointer<CSelfolderdlg> chooser;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<CSelfolderdlg*>(window))
            chooser = found;
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(Button(chooser, "OKBtn")->isEnabled());
    EXPECT_FALSE(Button(chooser, "NewFolderBtn")->isEnabled());
    EXPECT_FALSE(chooser->findChild<QWidget*>("LoadingStatic")->isVisible());
}

TEST_F(SelfolderCloud, TheShareSaveTargetBecomesTheNextDefaultAndEscGivesThePathsUp)
{
    const std::string target = MakeFolder("00019700101000000001", "转存");
    theApp.ShowShareSelWnd();
    QPointer<CSelfolderdlg> share = Chooser();
    ASSERT_TRUE(share);
    EXPECT_EQ(share->windowTitle(), QStringLiteral("选择共享转存目录"));
    EXPECT_EQ(share->findChild<QLabel*>("PromptStatic")->text(), QStringLiteral("请选择需要转存的云端位置"));
    ClickItem(share->Tree(), Find(share->Tree(), target));
    QTest::keyClick(share->Tree(), Qt::Key_Return);
    EXPECT_FALSE(share->isVisible());
    EXPECT_EQ(share->GetSelCatalogId(), target);
    EXPECT_EQ(Saved(), target);

    theApp.ShowMultiUploadSelFileDlg({m_dir.File("x"), m_dir.File("y")});
    QPointer<CSelfolderdlg> upload = Chooser();
    ASSERT_TRUE(upload);
    EXPECT_NE(upload, share);
    ASSERT_NE(upload->Tree()->currentItem(), nullptr);
    EXPECT_EQ(upload->Tree()->GetItemId(upload->Tree()->currentItem()), target)
        << "the share target is preselected";
    EXPECT_EQ(upload->UploadFiles().size(), 2u);
    QTest::keyClick(upload, Qt::Key_Escape);
    EXPECT_FALSE(upload->isVisible());
    EXPECT_TRUE(upload->UploadFiles().empty());
    EXPECT_EQ(upload->GetResult(), -1);
}

TEST_F(SelfolderCloud, ShowsTheTreeWithThePhoneFoldersFirst)
{
    MakePhoneFolder("手机视频", kVideos);
    MakePhoneFolder("手机图片", kPictures);
    MakePhoneFolder("手机文档", kDocuments);
    const std::string docs = MakeFolder("00019700101000000001", "我的文档");
    MakeFolder(docs, "2026");
    m_db.SetConfigValue(STR_DEFAULT_FOLDER, docs);
    theApp.ShowUpLoadSelFileDlg(m_dir.File("none.txt"));
    QPointer<CSelfolderdlg> chooser = Chooser();
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(apptest::WaitShown(*chooser));
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*chooser)), 4u) << "the window is blank";
    const QRect all(QPoint(0, 0), chooser->size());
    for (const char* name : {"PromptStatic", "FolderTree", "NewFolderBtn", "OKBtn", "CancelBtn"}) {
        EXPECT_TRUE(all.contains(apptest::PlacedIn(*chooser, name))) << name;
        EXPECT_TRUE(chooser->findChild<QWidget*>(name)->isVisible()) << name;
    }
    EXPECT_LT(apptest::PlacedIn(*chooser, "FolderTree").bottom(), apptest::PlacedIn(*chooser, "OKBtn").top());
    EXPECT_EQ(TopNames(chooser->Tree()).front(), "手机视频");
    Click(chooser, "CancelBtn");
    EXPECT_FALSE(chooser->isVisible());
}

} // namespace
