// The remote scan's saving of answers, fed page by page by the test in place of the server: paths,
// records that come before their parent, the size limit, names that cannot be local names, moved
// records, folder renames, files moved into a folder the cloud deleted, answers that may predate the
// engine's own cloud changes, and failures that give a binding up without losing its rows.
#include "EngineUserDb.h"
#include "engine/ScanRemote.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

namespace {

const std::string kBound = "100";

std::mutex g_lock;
std::vector<std::string> g_unbound; // local paths of notice 2067

int OnNotify(int code, void* param, int*)
{
    if (code == TANSYI_NOTIFY_CLOUD_UNBIND && param) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_unbound.emplace_back(static_cast<const char*>(param));
        delete[] static_cast<char*>(param);
    }
    return 0;
}

tagCatalogInfo Folder(const std::string& id, const std::string& parent, const std::string& name,
                      const std::string& level)
{
    tagCatalogInfo info;
    info.catalogID = id;
    info.parentCatalogID = parent;
    info.catalogName = name;
    info.catalogLevel = level;
    info.catalogType = "7";
    info.tombstoned = "0";
    info.dirEtag = "1";
    return info;
}

tagContentInfo File(const std::string& id, const std::string& parent, const std::string& name,
                    const std::string& size = "3")
{
    tagContentInfo info;
    info.contentID = id;
    info.parentCatalogId = parent;
    info.contentName = name;
    info.contentSize = size;
    info.digest = "ABC";
    info.fileVersion = "1";
    info.fileEtag = "1";
    info.tombstoned = "0";
    return info;
}

class ScanRemoteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheApp().SetNotifyCallback(&OnNotify);
        m_root = m_db.Dir().File("sync");
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, kBound, m_root, "0"}));
        m_remote->SetSender([this](const tagSyncDirFileInfoParam& param, void* user) {
            m_requests.push_back({param, user});
            return m_refuse ? -1 : 0;
        });
    }
    void TearDown() override
    {
        // A request the test left waiting is answered while sync is paused, so the listing ends there
        // instead of asking again, and its context is freed as the SDK's answer would free it.
        if (!m_requests.empty()) {
            CTansyiEventProcesser commands;
            commands.OnPauseSync(TheApp().NewActiveSyncTimeStamp());
            while (!m_requests.empty())
                Answer({}, {}, false, "0");
            commands.OnResumeSync(TheApp().NewActiveSyncTimeStamp());
        }
        m_remote->SetSender(nullptr);
        TheApp().SetNotifyCallback(nullptr);
    }

    // Starts a listing of the binding; the first request waits in m_requests.
    void Start(bool getAll)
    {
        tagSyncDirRow binding{0, kBound, m_root, "0"};
        m_db.Db().CSyncDirT::SelectByRemoteId(binding);
        m_remote->SetSyncDirList({binding});
        m_remote->ClearTokenValue();
        ASSERT_TRUE(m_remote->ScanRmote(getAll));
    }
    // Answers the waiting request with one page.
    void Answer(std::vector<tagCatalogInfo> folders, std::vector<tagContentInfo> files, bool completed,
                const std::string& token, int code = 0)
    {
        ASSERT_FALSE(m_requests.empty());
        const auto request = m_requests.front();
        m_requests.pop_front();
        tagSyncDirFileInfoRet answer;
        answer.pUser = request.second;
        answer.catalogInfoList = std::move(folders);
        answer.contentInfoList = std::move(files);
        answer.completed = completed ? 1 : 0;
        answer.syncToken = token;
        CScanRemote::OnSyncDirFileInfo(code, answer);
    }

    std::map<std::string, tagRemoteRow> Rows()
    {
        std::vector<tagRemoteRow> all;
        m_db.Db().SelectAllRemoteTable(all);
        std::map<std::string, tagRemoteRow> rows;
        for (const tagRemoteRow& row : all)
            rows[row.REMOTE_ID] = row;
        return rows;
    }
    std::string StoredToken()
    {
        tagSyncDirRow binding;
        binding.REMOTE_ID = kBound;
        EXPECT_TRUE(m_db.Db().CSyncDirT::SelectByRemoteId(binding));
        return binding.TOKEN;
    }
    // A complete full listing of the bound folder with a folder "d" (200) holding a file (300).
    void Baseline()
    {
        Start(true);
        Answer({Folder(kBound, "1", "", "2"), Folder("200", kBound, "d", "3")},
               {File("300", "200", "f.txt"), File("301", kBound, "top.txt")}, true, "10");
        ASSERT_EQ(Rows().size(), 4u);
    }

    CEngineUserDb m_db;
    CScanRemote* const m_remote = CScanRemote::GetInstance();
    std::deque<std::pair<tagSyncDirFileInfoParam, void*>> m_requests;
    bool m_refuse = false;
    std::string m_root;
};

TEST_F(ScanRemoteTest, FullListingStoresPathsAndKeepsRecordsThatComeBeforeTheirParent)
{
    Start(true);
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests.front().first.syncToken, "0");
    EXPECT_EQ(m_requests.front().first.catalogIDList, std::vector<std::string>{kBound});
    // Page 1: a grandchild folder and a file before their parents; the root's record is left out.
    Answer({Folder("1", "", "root", "1"), Folder("202", "201", "grand", "4")},
           {File("302", "202", "deep.txt"), File("303", "201", "mid.txt")}, false, "5");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests.front().first.syncToken, "5");
    // Page 2: the parents, then the last page with a record whose parent never comes.
    Answer({Folder(kBound, "1", "", "2"), Folder("201", kBound, "child", "3")}, {}, false, "8");
    Answer({}, {File("304", "999", "orphan.txt")}, true, "9");

    EXPECT_TRUE(m_remote->IsIdle());
    EXPECT_TRUE(m_remote->WaitScanFinished(0));
    EXPECT_EQ(StoredToken(), "9");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.count("1"), 0u);
    EXPECT_EQ(rows.at(kBound).REMOTE_PATH, "/" + kBound + "/");
    EXPECT_EQ(rows.at(kBound).REMOTE_NAME, "");
    EXPECT_EQ(rows.at("201").REMOTE_PATH, "/" + kBound + "/");
    EXPECT_EQ(rows.at("202").REMOTE_PATH, "/" + kBound + "/child/");
    EXPECT_EQ(rows.at("302").REMOTE_PATH, "/" + kBound + "/child/grand/");
    EXPECT_EQ(rows.at("303").REMOTE_PATH, "/" + kBound + "/child/");
    EXPECT_EQ(rows.at("302").REMOTE_TYPE, "F");
    EXPECT_EQ(rows.count("304"), 0u);
}

TEST_F(ScanRemoteTest, SizeLimitIsTheOneTheUploadApplies)
{
    Start(true);
    Answer({Folder(kBound, "1", "", "2")},
           {File("310", kBound, "zero", "0"), File("311", kBound, "largest", "4294967295"),
            File("312", kBound, "too large", "4294967296"), File("313", kBound, "negative", "-5")},
           true, "3");
    const auto rows = Rows();
    EXPECT_EQ(rows.count("310"), 0u);
    ASSERT_EQ(rows.count("311"), 1u);
    EXPECT_EQ(rows.at("311").REMOTE_SIZE, 4294967295LL);
    EXPECT_EQ(rows.count("312"), 0u);
    EXPECT_EQ(rows.count("313"), 0u);
}

TEST_F(ScanRemoteTest, NamesThatCannotBeLocalNamesAreRefusedAndKeepStoredRows)
{
    Baseline();
    const std::vector<std::string> bad = {
        "", ".", "..", "a/b", "tab\there", std::string("nul\0x", 5), "del\x7f", "\x1b[31m"};
    std::vector<tagCatalogInfo> folders{Folder(kBound, "1", "", "2")};
    std::vector<tagContentInfo> files;
    for (size_t i = 0; i < bad.size(); ++i) {
        folders.push_back(Folder("40" + std::to_string(i), kBound, bad[i], "3"));
        files.push_back(File("50" + std::to_string(i), kBound, bad[i]));
    }
    folders.push_back(Folder("200", kBound, "..", "3")); // the stored folder renamed to ".."
    files.push_back(File("599", kBound, "fine.txt"));
    files.push_back(File("598", kBound, "back\\slash.txt")); // a byte like any other here

    Start(true); // a full listing: whatever is not confirmed would be swept
    Answer(std::move(folders), std::move(files), true, "20");
    const auto rows = Rows();
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(rows.count("40" + std::to_string(i)), 0u) << i;
        EXPECT_EQ(rows.count("50" + std::to_string(i)), 0u) << i;
    }
    EXPECT_EQ(rows.count("599"), 1u);
    EXPECT_EQ(rows.count("598"), 1u);
    ASSERT_EQ(rows.count("200"), 1u); // kept as it was, with what lies below it
    EXPECT_EQ(rows.at("200").REMOTE_NAME, "d");
    EXPECT_EQ(rows.count("300"), 1u);
    EXPECT_EQ(rows.count("301"), 0u); // not listed in the full listing: swept
}

TEST_F(ScanRemoteTest, MovedRecordsTombstoneOnlyAtTheirOldPlace)
{
    Baseline();
    Start(false);
    EXPECT_EQ(m_requests.front().first.syncToken, "10");
    tagContentInfo left = File("m1", "200", "f.txt");
    left.moved = 1;
    left.proxyID = "300";
    tagContentInfo elsewhere = File("m2", kBound, "top.txt"); // not where 301 lies now
    elsewhere.moved = 1;
    elsewhere.proxyID = "999";
    Answer({}, {left, elsewhere}, true, "11");
    auto rows = Rows();
    EXPECT_EQ(rows.at("300").TOMBSTONED, "1");
    EXPECT_EQ(rows.at("301").TOMBSTONED, "0");
    EXPECT_EQ(StoredToken(), "11");

    tagCatalogInfo folderLeft = Folder("m3", kBound, "d", "3");
    folderLeft.moved = 1;
    folderLeft.proxyID = "200";
    Start(false);
    Answer({folderLeft}, {}, true, "12");
    rows = Rows();
    EXPECT_EQ(rows.at("200").TOMBSTONED, "1");
    EXPECT_EQ(rows.count("m1") + rows.count("m2") + rows.count("m3"), 0u);
}

TEST_F(ScanRemoteTest, RenamedOrMovedFolderTakesItsRowsAlong)
{
    Baseline();
    Start(false);
    Answer({Folder("210", kBound, "e", "3"), Folder("200", "210", "d2", "4")}, {}, true, "12");
    const auto rows = Rows();
    EXPECT_EQ(rows.at("200").REMOTE_PATH, "/" + kBound + "/e/");
    EXPECT_EQ(rows.at("200").REMOTE_NAME, "d2");
    EXPECT_EQ(rows.at("300").REMOTE_PATH, "/" + kBound + "/e/d2/");
}

// The engine renames folder 200 on the cloud while the listing of another device's rename of it is on its
// way: that answer may be older than the engine's rename, and is asked for again with the same token; a
// page of a multi-page listing too. Only five such answers in a row are asked again.
TEST_F(ScanRemoteTest, AnAnswerThatMayPredateAnOwnCloudChangeIsAskedForAgain)
{
    Baseline();
    Start(false);
    ASSERT_EQ(m_requests.size(), 1u);
    CScanRemote::NoteOwnCloudChange();
    Answer({Folder("200", kBound, "work", "3")}, {}, true, "12");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests.front().first.syncToken, "10");
    EXPECT_EQ(Rows().at("200").REMOTE_NAME, "d") << "the older answer was saved";
    EXPECT_EQ(StoredToken(), "10");
    Answer({Folder("200", kBound, "old", "3")}, {}, true, "13");
    EXPECT_EQ(Rows().at("200").REMOTE_NAME, "old");
    EXPECT_EQ(StoredToken(), "13");

    Start(false);
    Answer({}, {File("301", kBound, "top2.txt")}, false, "14");
    ASSERT_EQ(m_requests.size(), 1u);
    CScanRemote::NoteOwnCloudChange();
    Answer({Folder("200", kBound, "work", "3")}, {}, true, "15");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests.front().first.syncToken, "14");
    EXPECT_EQ(Rows().at("301").REMOTE_NAME, "top2.txt") << "the page before the change stays saved";
    for (int i = 0; i < 5; ++i) {
        CScanRemote::NoteOwnCloudChange();
        Answer({Folder("200", kBound, "again", "3")}, {}, true, "16");
    }
    EXPECT_TRUE(m_requests.empty());
    EXPECT_EQ(Rows().at("200").REMOTE_NAME, "again");
    EXPECT_EQ(StoredToken(), "16");
}

TEST_F(ScanRemoteTest, FolderDeletedUnderAnotherNameLeavesItsRowsWhereItsDeletionSweepsThem)
{
    // Renamed to "e" and then deleted on the cloud: what it held goes with it; the folder's deletion
    // here takes the rows below its old place.
    Baseline();
    Start(false);
    tagCatalogInfo gone = Folder("200", kBound, "e", "3");
    gone.tombstoned = "1";
    tagContentInfo goneFile = File("300", "200", "f.txt");
    goneFile.tombstoned = "1";
    Answer({gone}, {goneFile}, true, "12");
    const auto rows = Rows();
    EXPECT_EQ(rows.at("200").TOMBSTONED, "1");
    EXPECT_EQ(rows.at("300").REMOTE_PATH, "/" + kBound + "/d/");
}

// The cloud moved top.txt into "d" and then deleted "d" (this side's deletion of the folder, by its id,
// took what the cloud had moved in): the listing names the file inside the deleted folder. It is gone
// from the place its row names too; left alive there, it would stand here only, in step for good.
TEST_F(ScanRemoteTest, AFileMovedIntoAFolderTheCloudDeletedIsGoneFromItsOldPlace)
{
    Baseline();
    Start(false);
    tagCatalogInfo gone = Folder("200", kBound, "d", "3");
    gone.tombstoned = "1";
    tagContentInfo movedIn = File("301", "200", "top.txt");
    movedIn.tombstoned = "1";
    tagContentInfo held = File("300", "200", "f.txt");
    held.tombstoned = "1";
    Answer({gone}, {movedIn, held}, true, "12");
    const auto rows = Rows();
    EXPECT_EQ(rows.at("301").TOMBSTONED, "1");
    EXPECT_EQ(rows.at("301").REMOTE_PATH, "/" + kBound + "/");
    // What the folder held stays for the folder's deletion here, which sweeps it.
    EXPECT_EQ(rows.at("300").TOMBSTONED, "0");
}

// The cloud moved top.txt into "d" and a listing told it; before the move was carried out here (the
// user renamed "d" away, so it waits), the cloud deleted "d". The row lies below the deleted folder now,
// but the sync base still holds the file outside it: the folder's deletion here would not take the
// file, and left alive the row would have the move make "d" here again. It is tombstoned too; the file
// the base holds inside "d" still waits for the folder's deletion here.
TEST_F(ScanRemoteTest, AFileWhoseMoveIntoADeletedFolderWasNotCarriedOutHereIsGoneToo)
{
    Baseline();
    const auto synced = [this](const std::string& id, const std::string& parent, const std::string& name,
                               const std::string& folder) {
        tagBaseRow base;
        base.FILE_ID = id;
        base.BASE_PARENTID = parent;
        base.BASE_NAME = name;
        base.BASE_TYPE = "F";
        base.BASE_RELPATH = folder;
        return m_db.Db().InsertBaseTable(base);
    };
    ASSERT_TRUE(synced("301", kBound, "top.txt", "/" + kBound + "/"));
    ASSERT_TRUE(synced("300", "200", "f.txt", "/" + kBound + "/d/"));
    Start(false);
    Answer({}, {File("301", "200", "top.txt")}, true, "11");
    ASSERT_EQ(Rows().at("301").REMOTE_PATH, "/" + kBound + "/d/");
    Start(false);
    tagCatalogInfo gone = Folder("200", kBound, "d", "3");
    gone.tombstoned = "1";
    tagContentInfo movedIn = File("301", "200", "top.txt");
    movedIn.tombstoned = "1";
    tagContentInfo held = File("300", "200", "f.txt");
    held.tombstoned = "1";
    Answer({gone}, {movedIn, held}, true, "12");
    const auto rows = Rows();
    EXPECT_EQ(rows.at("301").TOMBSTONED, "1");
    EXPECT_EQ(rows.at("300").TOMBSTONED, "0");
}

// This side moved f.txt out of "d" to the top and the move went up (its commit placed the row at the
// top); the cloud then deleted "d". The listing names the file where it is now and, marked moved, at
// the place it left, inside the deleted folder; that record of its departure comes last (it waited for
// its folder's record). A departure is no move into the folder: the file stays alive where it is.
TEST_F(ScanRemoteTest, AFileMovedOutOfAFolderTheCloudThenDeletedStaysWhereItWent)
{
    Baseline();
    tagRemoteRow moved;
    moved.REMOTE_ID = "300";
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(moved));
    moved.REMOTE_ID = "300";
    moved.REMOTE_PARENTID = kBound;
    moved.REMOTE_PATH = "/" + kBound + "/";
    ASSERT_TRUE(m_db.Db().CRemoteT::UpdateRemoteTable(moved));
    tagBaseRow base;
    base.FILE_ID = "300";
    base.BASE_PARENTID = kBound;
    base.BASE_NAME = "f.txt";
    base.BASE_TYPE = "F";
    base.BASE_RELPATH = "/" + kBound + "/";
    ASSERT_TRUE(m_db.Db().InsertBaseTable(base));

    Start(false);
    tagCatalogInfo gone = Folder("200", kBound, "d", "3");
    gone.tombstoned = "1";
    tagContentInfo left = File("300", "200", "f.txt");
    left.moved = 1;
    left.proxyID = "300";
    Answer({gone}, {File("300", kBound, "f.txt"), left}, true, "12");
    const auto rows = Rows();
    EXPECT_EQ(rows.at("200").TOMBSTONED, "1");
    EXPECT_EQ(rows.at("300").REMOTE_PATH, "/" + kBound + "/");
    EXPECT_EQ(rows.at("300").TOMBSTONED, "0") << "the file moved out was taken as moved into the folder";
}

TEST_F(ScanRemoteTest, PauseCutsAListingShortWithoutLaterSweeps)
{
    Baseline();
    Start(true); // marks every row unseen
    Answer({}, {File("301", kBound, "top.txt")}, false, "13");
    CTansyiEventProcesser commands;
    commands.OnPauseSync(TheApp().NewActiveSyncTimeStamp());
    Answer({}, {}, false, "14"); // the next page is not asked for
    EXPECT_TRUE(m_requests.empty());
    EXPECT_TRUE(m_remote->IsIdle());
    EXPECT_EQ(StoredToken(), "10");
    commands.OnResumeSync(TheApp().NewActiveSyncTimeStamp());

    Start(false); // incremental from the stored token: nothing new, nothing swept
    Answer({}, {}, true, "15");
    EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(ScanRemoteTest, BoundFolderDeletedOnTheCloudIsUnboundAndTheRestDropped)
{
    Baseline();
    Start(false);
    tagCatalogInfo gone = Folder(kBound, "1", "", "2");
    gone.tombstoned = "1";
    Answer({gone}, {File("305", kBound, "late.txt")}, true, "30");
    EXPECT_TRUE(m_requests.empty());
    EXPECT_TRUE(m_remote->IsIdle());
    EXPECT_EQ(g_unbound, std::vector<std::string>{m_root});
    EXPECT_EQ(Rows().count("305"), 0u);
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(StoredToken(), "10");
}

TEST_F(ScanRemoteTest, SixthFailureGivesTheBindingUpAndAGoneFolderIsUnbound)
{
    Baseline();
    ASSERT_TRUE(m_remote->WaitScanFinished(0));
    m_refuse = true; // every request fails at once, as when the library refuses it
    Start(true);
    EXPECT_EQ(m_requests.size(), 6u);
    EXPECT_TRUE(m_remote->IsIdle());
    EXPECT_FALSE(m_remote->WaitScanFinished(0)); // a binding given up ends no scan
    EXPECT_TRUE(m_remote->IsEmptyDirVector());
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_TRUE(g_unbound.empty());

    m_refuse = false;
    m_requests.clear();
    Start(false);
    for (int i = 0; i < 6; ++i)
        Answer({}, {}, false, "", 200000400);
    EXPECT_TRUE(m_requests.empty());
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(g_unbound, std::vector<std::string>{m_root});
}

} // namespace
