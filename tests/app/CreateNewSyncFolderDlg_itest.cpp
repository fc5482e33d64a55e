// The new sync folder dialog against the local cloud and the engine: names refused before anything is
// made, the cloud root read page by page (a root folder's name is taken even when the local folder has
// none), a failing cloud folder leaving no local folder behind, and a name that makes both folders and
// binds them.
#include "support/DialogCloud.h"
#include "support/FakeTray.h"
#include "support/TempDir.h"

#include "app/CreateNewSyncFolderDlg.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UIDdatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

class CreateNewSyncFolderCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        m_parent = m_dir.File("parent");
        std::filesystem::create_directories(m_parent + "/Here");
        m_pDialog = std::make_unique<CCreateNewSyncFolderDlg>(nullptr);
        ASSERT_TRUE(m_pDialog->Create());
        m_pDialog->GetData(m_parent);
    }

    void TearDown() override
    {
        m_pDialog.reset();
        DialogCloudTest::TearDown();
    }

    // Confirms the name; what the box said ("" for none).
    std::string Confirm(const QString& typed)
    {
        const size_t before = m_boxTexts.size();
        AnswerNextBox();
        const bool done = m_pDialog->CheckFileName(typed);
        m_answers.clear();
        const std::string said = m_boxTexts.size() > before ? m_boxTexts.back() : std::string();
        EXPECT_EQ(done, said.empty()) << typed.toStdString() << ": " << said;
        return said;
    }

    testsupport::TempDir m_dir;
    std::string m_parent;
    // Made once the fixture's application exists; gone before the skin.
    std::unique_ptr<CCreateNewSyncFolderDlg> m_pDialog;
};

} // namespace

TEST_F(CreateNewSyncFolderCloud, RefusedNamesShowTheirTextAndMakeNothing)
{
    EXPECT_EQ(m_pDialog->ParentPath(), m_parent + "/");
    struct
    {
        QString typed;
        const char* text;
    } const cases[] = {
        {QStringLiteral("   "), "请输入新建文件夹名称！"},
        {QStringLiteral("a&b"), "名称含特殊字符，请重新命名！"},
        {QStringLiteral("50%"), "名称含特殊字符，请重新命名！"},
        {QStringLiteral("#1"), "名称含特殊字符，请重新命名！"},
        {QStringLiteral("ends."), "名称含特殊字符，请重新命名！"},
        {QStringLiteral(".."), "名称含特殊字符，请重新命名！"},
        {QString(256, QLatin1Char('n')), "路径无效，请重新输入！"},
        {QStringLiteral(" Here"), "本地目录已有同名文件夹，请重新命名！"},
        {QStringLiteral("收到的分享"), "Brindle已有同名文件夹，请重新命名!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Confirm(c.typed), c.text) << c.typed.toStdString();
    EXPECT_EQ(std::filesystem::directory_iterator(m_parent)->path().filename(), "Here");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_parent), {}), 1);
}

TEST_F(CreateNewSyncFolderCloud, TheWholeRootIsReadPageByPageBeforeTheNameIsTaken)
{
    // 450 entries: 300 folders, then 150 files; the last folder sorts last.
    std::vector<std::string> folders;
    for (int i = 0; i < 299; ++i)
        folders.push_back("f" + std::to_string(1000 + i));
    folders.push_back("zz-last");
    MakeFolders(servertest::kRootCatalog, folders);
    std::vector<std::string> files;
    for (int i = 0; i < 150; ++i)
        files.push_back("file" + std::to_string(i) + ".txt");
    PutFiles(servertest::kRootCatalog, files);

    EXPECT_EQ(Confirm(QStringLiteral("zz-last")), "Brindle已有同名文件夹，请重新命名!");
    EXPECT_EQ(m_pDialog->PagesRead(), 3);
    EXPECT_TRUE(m_pDialog->RemoteDirs().empty()) << "the list is only kept while a name is checked";
    EXPECT_FALSE(std::filesystem::exists(m_parent + "/zz-last"));

    ASSERT_TRUE(m_pDialog->GetRemoteDir());
    EXPECT_EQ(m_pDialog->RemoteDirs().size(), 300u);
}

TEST_F(CreateNewSyncFolderCloud, APageThatAddsNothingEndsTheListing)
{
    // The server claims more entries than it ever lists.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICatalog",
                               .root = "getDisk",
                               .action = "status",
                               .status = 200,
                               .body = "<result resultCode=\"0\"><getDiskResult><parentCatalogID>"
                                       "00019700101000000001</parentCatalogID><nodeCount>999</nodeCount>"
                                       "<catalogList/><contentList/></getDiskResult></result>",
                               .count = 0}));
    EXPECT_TRUE(m_pDialog->GetRemoteDir());
    EXPECT_EQ(m_pDialog->PagesRead(), 1);
    ASSERT_TRUE(m_cloud.ClearFaults());
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "getDisk", .action = "result", .resultCode = 200000500}));
    EXPECT_EQ(Confirm(QStringLiteral("Any")), "读取云端文件信息失败！");
}

TEST_F(CreateNewSyncFolderCloud, AFailingCloudFolderTakesTheLocalOneAwayAndASuccessBindsBoth)
{
    ASSERT_NO_FATAL_FAILURE(StartEngine());
    apptest::FakeTray tray;
    theApp.SetTrayUi(&tray);
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "creatCatalog", .action = "result", .resultCode = 200000500}));
    EXPECT_EQ(Confirm(QStringLiteral("Broken")), "云端创建文件夹失败，请重试！");
    EXPECT_FALSE(std::filesystem::exists(m_parent + "/Broken"));
    EXPECT_EQ(Confirm(QStringLiteral("含敏感词")), "命名含有非法字符或敏感词，请重新命名！");
    EXPECT_FALSE(std::filesystem::exists(m_parent + "/含敏感词"));

    EXPECT_TRUE(tray.Calls().empty()) << "no tip for a folder that was not made";

    // Outer blanks go, the inner one stays. A new account's notices are on: the tray says 同步设置成功.
    EXPECT_EQ(Confirm(QStringLiteral("  My Sync ")), "");
    EXPECT_EQ(tray.Calls(), std::vector<std::string>{"tray tip 17"});
    // Switched off by the user, they stay away.
    ASSERT_NE(TANSYI_GetUIDB(), nullptr);
    TANSYI_GetUIDB()->SetConfigValue(TIPS_END, "0");
    tray.Clear();
    EXPECT_EQ(Confirm(QStringLiteral("Quiet")), "");
    EXPECT_TRUE(std::filesystem::is_directory(m_parent + "/Quiet"));
    EXPECT_TRUE(tray.Calls().empty());
    theApp.SetTrayUi(nullptr);
    const std::string local = m_parent + "/My Sync";
    EXPECT_TRUE(std::filesystem::is_directory(local));
    EXPECT_EQ(Names(servertest::kRootCatalog).count("My Sync"), 1u);
    std::vector<tagSyncDirRow> bindings;
    ASSERT_NE(TANSYI_GetUIDB(), nullptr);
    TANSYI_GetUIDB()->GetSyncDirMaps(bindings);
    std::set<std::string> bound;
    for (const tagSyncDirRow& binding : bindings)
        bound.insert(binding.LOCAL_PATH);
    EXPECT_EQ(bound, (std::set<std::string>{local, m_parent + "/Quiet"}));
    theApp.CloseSyncFile(local);
    theApp.CloseSyncFile(m_parent + "/Quiet");
}
