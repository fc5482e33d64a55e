// The remote scan against the local cloud, signed in as the demo account, with the change feed paged
// small: a full listing paused halfway loses no rows, an item moved out of the bound folder on the
// cloud is tombstoned, a name the feed should never carry is skipped, and a bound folder that is not
// the caller's is refused by the server and unbound.
#include "EngineUserDb.h"
#include "engine/ScanRemote.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "sdk/KestrelSdk.h"
#include "sdk/SdkCloud.h"
#include "support/Json.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

namespace {

// Upper limit for one whole listing, retries included; List polls up to this long and fails the
// test if the scan has not gone idle.
constexpr auto kWait = std::chrono::seconds(60);

std::mutex g_lock;
// Guarded by g_lock and not emptied between tests, so a test comparing the whole list counts on no
// earlier test in the process having unbound a folder.
std::vector<std::string> g_unbound;

// The unbind notice hands over a char array that the callback owns, so the text is copied before
// delete[] frees it. Other codes, and an unbind notice without a param, are left alone.
int OnNotify(int code, void* param, int*)
{
    if (code == TANSYI_NOTIFY_CLOUD_UNBIND && param) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_unbound.emplace_back(static_cast<const char*>(param));
        delete[] static_cast<char*>(param);
    }
    return 0;
}

void OnListing(int code, const tagSyncDirFileInfoRet& answer)
{
    CScanRemote::OnSyncDirFileInfo(code, answer);
}

// List hands bindings to the shared CScanRemote, which sends each request through the lambda set
// in SetUp. That counts the request, may ask for a pause, and passes it to the library; the answer
// comes back through OnListing into the scan. Once the scan is idle, the tests judge it by the
// request count and the rows in the database.
class ScanRemoteCloudTest : public sdktest::SdkCloudTest
{
protected:
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        testsupport::LocalCloudOptions options;
        // Four changes to a page, so that a handful of files already needs several requests: 18
        // files take at least five.
        options.extraArgs = {"--sync-feed-changes", "4"};
        return options;
    }
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns only from that function; the wrapper stops
        // this one too, before it uses the account and the cloud.
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        TheApp().SetCurrentAccount(Account());
        TheApp().SetNotifyCallback(&OnNotify);
        m_bound = MakeSyncFolder(Account(), "Sync");
        ASSERT_FALSE(m_bound.empty());
        m_root = m_db.Dir().File("sync");
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, m_bound, m_root, "0"}));
        // Requests go to the cloud through the library, counted, and a pause may be asked for on one.
        m_remote->SetSender([this](const tagSyncDirFileInfoParam& param, void* user) {
            // The count is raised before the comparison, so the first request is 1 and an
            // m_pauseAt of 0 never pauses. The request that triggers the pause is still sent.
            if (++m_requests == m_pauseAt)
                m_commands.OnPauseSync(TheApp().NewActiveSyncTimeStamp());
            // The callback travels as void*, so the compiler cannot check its signature; OnListing
            // has to keep the form the library calls.
            return ::SyncDirFileInfo(param, reinterpret_cast<void*>(&OnListing), user);
        });
    }
    void TearDown() override
    {
        // The sender captures this fixture while the scan object outlives it, so it is taken out
        // before anything else is torn down.
        m_remote->SetSender(nullptr);
        // The pause state belongs to the class, not to m_commands, and would otherwise carry over
        // into the next test.
        if (CTansyiEventProcesser::IsPauseSync())
            m_commands.OnResumeSync(TheApp().NewActiveSyncTimeStamp());
        TheApp().SetNotifyCallback(nullptr);
        SdkCloudTest::TearDown();
    }

    // Goes through the control interface with the account as a parameter, so it can also make a
    // folder for an account that is not signed in. A non-zero result gives an empty id, which
    // callers check.
    std::string MakeSyncFolder(const std::string& account, const std::string& name)
    {
        Json::Value request;
        request["account"] = account;
        request["names"].append(name);
        request["type"] = 7; // a sync folder
        const testsupport::HttpReply reply =
            m_cloud.Control("POST", "/localcloud/control/catalogs", testsupport::JsonText(request));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << reply.body;
        const Json::Value made = testsupport::ParseJson(reply.body);
        return made["result"].asInt() == 0 ? made["catalog_ids"][0].asString() : std::string();
    }

    // Lists the bindings (all of them from the start with getAll) and waits until the scan is idle.
    void List(const std::vector<std::string>& ids, bool getAll)
    {
        std::vector<tagSyncDirRow> bindings;
        for (const std::string& id : ids) {
            tagSyncDirRow binding;
            binding.REMOTE_ID = id;
            // Fills in the rest of the binding from its REMOTE_ID, so the row must have been
            // inserted before List is called.
            ASSERT_TRUE(m_db.Db().CSyncDirT::SelectByRemoteId(binding));
            bindings.push_back(binding);
        }
        m_remote->SetSyncDirList(bindings);
        m_remote->ClearTokenValue();
        ASSERT_TRUE(m_remote->ScanRmote(getAll));
        // A scan stopped by a pause must go idle as well, or the paused listing would time out
        // here.
        ASSERT_TRUE(testsupport::WaitUntil([this] { return m_remote->IsIdle(); }, kWait));
    }

    // Keyed by name alone: of two items with the same name in different folders only one would
    // show, so the tests use distinct names. Tombstoned rows are included and count towards the
    // size.
    std::map<std::string, tagRemoteRow> Rows()
    {
        std::vector<tagRemoteRow> all;
        m_db.Db().SelectAllRemoteTable(all);
        std::map<std::string, tagRemoteRow> rows;
        for (const tagRemoteRow& row : all)
            rows[row.REMOTE_NAME] = row;
        return rows;
    }

    CEngineUserDb m_db;
    CTansyiEventProcesser m_commands;
    CScanRemote* const m_remote = CScanRemote::GetInstance();
    std::atomic<int> m_requests{0};
    // A plain int that the sender reads, so it is changed only between listings, while the scan is
    // idle.
    int m_pauseAt = 0;
    std::string m_bound;
    std::string m_root;
};

TEST_F(ScanRemoteCloudTest, PauseDuringAFullListingOfFivePagesLosesNoRows)
{
    std::vector<std::string> names;
    for (int i = 0; i < 18; ++i)
        names.push_back("file" + std::to_string(i) + ".txt");
    ASSERT_EQ(PutFiles(m_bound, names).size(), names.size());

    List({m_bound}, true);
    EXPECT_GE(m_requests.load(), 5);
    // The extra row is the bound folder's own.
    ASSERT_EQ(Rows().size(), names.size() + 1);
    EXPECT_EQ(Rows().at("").REMOTE_PATH, "/" + m_bound + "/");

    // A full listing again, paused on its third request: it stops there.
    m_requests = 0;
    m_pauseAt = 3;
    List({m_bound}, true);
    // Three pages of four cover at most 12 of the 19 rows. Were the stopped listing taken as
    // complete, a sweep would drop at least seven rows that are still on the cloud.
    EXPECT_EQ(m_requests.load(), 3);
    m_commands.OnResumeSync(TheApp().NewActiveSyncTimeStamp());

    // The listing after the resume goes on from the stored token and sweeps nothing.
    m_pauseAt = 0;
    List({m_bound}, false);
    EXPECT_EQ(Rows().size(), names.size() + 1);
}

TEST_F(ScanRemoteCloudTest, ItemMovedOutOfTheBoundFolderIsTombstoned)
{
    const std::string sub = MakeFolder(m_bound, "sub");
    const std::vector<std::string> ids = PutFiles(m_bound, {"leave.txt", "stay.txt"});
    ASSERT_EQ(ids.size(), 2u);
    List({m_bound}, true);
    // The bound folder, sub and the two files.
    ASSERT_EQ(Rows().size(), 4u);

    tagMoveContentCatalogParam out;
    out.msisdn = Account();
    out.contentInfoList = {ids[0]};
    out.newCatalogID = servertest::kRootCatalog;
    tagMoveContentCatalogRet moved;
    ASSERT_EQ(SyncMove(out, moved), 0);
    // The second move stays below the bound folder, so its row must take the new path and not be
    // tombstoned.
    tagMoveContentCatalogParam within = out;
    within.contentInfoList = {ids[1]};
    within.newCatalogID = sub;
    ASSERT_EQ(SyncMove(within, moved), 0);

    List({m_bound}, false);
    const auto rows = Rows();
    EXPECT_EQ(rows.at("leave.txt").TOMBSTONED, "1");
    EXPECT_EQ(rows.at("stay.txt").TOMBSTONED, "0");
    EXPECT_EQ(rows.at("stay.txt").REMOTE_PATH, "/" + m_bound + "/sub/");
}

TEST_F(ScanRemoteCloudTest, NameThatLeavesTheFolderIsSkipped)
{
    List({m_bound}, true);
    ASSERT_EQ(Rows().size(), 1u);
    // A server that lists names no folder may hold.
    const std::string body =
        "<result resultCode=\"0\"><syncDirFileInfoRsp><catalogInfoList>"
        "<catalogInfo><catalogName>..</catalogName><catalogID>777</catalogID><catalogType>0</catalogType>"
        "<catalogLevel>3</catalogLevel><parentCatalogID>" +
        m_bound +
        "</parentCatalogID><dirEtag>5</dirEtag><tombstoned>0</tombstoned></catalogInfo>"
        "</catalogInfoList><contentInfoList>"
        "<contentInfo><contentID>888</contentID><contentName>evil.txt</contentName><parentCatalogId>777"
        "</parentCatalogId><contentSize>3</contentSize><digest>ABC</digest><tombstoned>0</tombstoned>"
        "</contentInfo>"
        "<contentInfo><contentID>889</contentID><contentName>../../up.txt</contentName><parentCatalogId>" +
        m_bound +
        "</parentCatalogId><contentSize>3</contentSize><digest>ABC</digest><tombstoned>0</tombstoned>"
        "</contentInfo>"
        "<contentInfo><contentID>890</contentID><contentName>fine.txt</contentName><parentCatalogId>" +
        m_bound +
        "</parentCatalogId><contentSize>3</contentSize><digest>ABC</digest><tombstoned>0</tombstoned>"
        "</contentInfo>"
        "</contentInfoList><syncToken>9999</syncToken><completed>1</completed></syncDirFileInfoRsp></result>";
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICatalog",
                               .root = "syncDirFileInfo",
                               .action = "status",
                               .status = 200,
                               .body = body}));

    List({m_bound}, false);
    const auto rows = Rows();
    // The bound folder's row from the first listing, plus fine.txt.
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.count("fine.txt"), 1u);
    EXPECT_EQ(rows.count(".."), 0u);
    EXPECT_EQ(rows.count("evil.txt"), 0u);
    EXPECT_EQ(rows.count("../../up.txt"), 0u);
}

TEST_F(ScanRemoteCloudTest, BoundFolderOfAnotherAccountIsRefusedAndUnbound)
{
    Json::Value account;
    account["account"] = "13900000001";
    account["password"] = "other-pw";
    ASSERT_TRUE(m_cloud.Control("POST", "/localcloud/control/accounts", testsupport::JsonText(account)).Ok());
    const std::string foreign = MakeSyncFolder("13900000001", "Theirs");
    ASSERT_FALSE(foreign.empty());
    const std::string foreignRoot = m_db.Dir().File("theirs");
    ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, foreign, foreignRoot, "0"}));
    PutFiles(m_bound, {"mine.txt"});

    // The foreign binding is refused on every try and given up; the next binding is listed.
    List({foreign, m_bound}, true);
    // Six refused requests for the foreign binding, then one for the caller's own, whose folder
    // and single file fit on one page.
    EXPECT_EQ(m_requests.load(), 6 + 1);
    EXPECT_EQ(Rows().count("mine.txt"), 1u);
    std::lock_guard<std::mutex> guard(g_lock);
    // The notice carries the local path of the binding, not its cloud id, and comes once despite
    // the six refusals.
    EXPECT_EQ(g_unbound, std::vector<std::string>{foreignRoot});
}

} // namespace
