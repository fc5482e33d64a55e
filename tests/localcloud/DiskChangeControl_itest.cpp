// The control routes that change a disk as another device would: renames and moves keep the items' ids
// and are published as push events; deletions go into the recycle bin, a folder with its whole
// subtree, and come back whole with their ids, the client's own deletion as well; refusals carry the
// client's codes.
#include "support/DiskShaper.h"
#include "support/Http.h"
#include "support/Json.h"
#include "support/LocalCloud.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using servertest::kRootCatalog;

constexpr int kRename = 5; // journal operations as the published changes name them
constexpr int kMove = 4;
constexpr int kDelete = 3;
constexpr int kCreate = 1;

class DiskChangeControlTest : public testsupport::LocalCloudTest
{
protected:
    Json::Value Send(const std::string& method, const std::string& path, Json::Value body = {})
    {
        if (method == "POST" && !body.isMember("account"))
            body["account"] = m_cloud.Account();
        const testsupport::HttpReply reply =
            m_cloud.Control(method, path, method == "POST" ? testsupport::JsonText(body) : std::string());
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
    }
    int Result(const std::string& path, const Json::Value& body)
    {
        return Send("POST", path, body)["result"].asInt();
    }

    int Rename(const std::string& id, const std::string& name)
    {
        Json::Value body;
        body["id"] = id;
        body["name"] = name;
        return Result("/localcloud/control/items/rename", body);
    }
    int Move(const std::vector<std::string>& files, const std::vector<std::string>& folders,
             const std::string& target)
    {
        Json::Value body;
        body["target_id"] = target;
        for (const std::string& id : files)
            body["content_ids"].append(id);
        for (const std::string& id : folders)
            body["catalog_ids"].append(id);
        return Result("/localcloud/control/items/move", body);
    }
    int Delete(const std::vector<std::string>& files, const std::vector<std::string>& folders)
    {
        Json::Value body;
        for (const std::string& id : files)
            body["content_ids"].append(id);
        for (const std::string& id : folders)
            body["catalog_ids"].append(id);
        return Result("/localcloud/control/items/delete", body);
    }
    int Restore(const std::string& id)
    {
        Json::Value body;
        body["id"] = id;
        return Result("/localcloud/control/recyclebin/restore", body);
    }
    Json::Value Find(const std::string& id)
    {
        Json::Value body;
        body["id"] = id;
        return Send("POST", "/localcloud/control/items/find", body);
    }
    Json::Value Bin() { return Send("GET", "/localcloud/control/recyclebin?account=" + m_cloud.Account()); }

    // The published changes as (item, operation), oldest first.
    std::vector<std::pair<std::string, int>> Published()
    {
        std::vector<std::pair<std::string, int>> out;
        const Json::Value answer =
            Send("GET", "/localcloud/control/journal/published?account=" + m_cloud.Account());
        for (const Json::Value& change : answer["changes"])
            out.emplace_back(change["item_id"].asString(), change["op"].asInt());
        return out;
    }
    bool WasPublished(const std::string& id, int op)
    {
        for (const auto& change : Published())
            if (change == std::make_pair(id, op))
                return true;
        return false;
    }

    std::string Folder(const std::string& parent, const std::string& name)
    {
        return m_disk.MakeFolders(m_cloud.Account(), parent, {name}).at(0);
    }
    std::string File(const std::string& folder, const std::string& name)
    {
        return m_disk.MakeFiles(m_cloud.Account(), folder, {name}).at(0);
    }

    // The client's own deletion (delCatalogContent of /devapp/IContent), signed in: the reply's body.
    std::string DeleteAsClient(const std::vector<std::string>& files, const std::vector<std::string>& folders)
    {
        const auto list = [](const std::vector<std::string>& ids) {
            std::string xml = "length=\"" + std::to_string(ids.size()) + "\">";
            for (const std::string& id : ids)
                xml += "<ID>" + id + "</ID>";
            return xml;
        };
        testsupport::HttpRequest request;
        request.method = "POST";
        request.url = "/devapp/IContent";
        request.headers = {testsupport::BasicAuthHeader(m_cloud.Account(), m_cloud.IssueToken()),
                           "Content-Type: text/xml"};
        request.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><delCatalogContent><ownerMSISDN>" +
                       m_cloud.Account() + "</ownerMSISDN><catalogIDs " + list(folders) +
                       "</catalogIDs><contentIDs " + list(files) + "</contentIDs></delCatalogContent>";
        return m_cloud.Send(request).body;
    }

    servertest::CDiskShaper m_disk{m_cloud};
};

TEST_F(DiskChangeControlTest, RenamesAndMovesKeepIdsAndArePublished)
{
    const std::string a = Folder(kRootCatalog, "A");
    const std::string b = Folder(kRootCatalog, "B");
    const std::string file = File(a, "f.txt");

    ASSERT_EQ(Rename(file, "g.txt"), 0);
    ASSERT_EQ(Rename(a, "A2"), 0);
    ASSERT_EQ(Move({file}, {}, b), 0);
    ASSERT_EQ(Move({}, {a}, b), 0);

    const Json::Value movedFile = Find(file);
    EXPECT_EQ(movedFile["kind"].asString(), "content");
    EXPECT_EQ(movedFile["name"].asString(), "g.txt");
    EXPECT_EQ(movedFile["parent_id"].asString(), b);
    EXPECT_EQ(movedFile["path"].asString(), "/B");
    const Json::Value movedFolder = Find(a);
    EXPECT_EQ(movedFolder["kind"].asString(), "catalog");
    EXPECT_EQ(movedFolder["name"].asString(), "A2");
    EXPECT_EQ(movedFolder["path"].asString(), "/B");
    EXPECT_FALSE(movedFolder["tombstoned"].asBool());
    for (const auto& [id, op] : {std::make_pair(file, kRename), std::make_pair(a, kRename),
                                 std::make_pair(file, kMove), std::make_pair(a, kMove)})
        EXPECT_TRUE(WasPublished(id, op)) << id << " op " << op;
}

TEST_F(DiskChangeControlTest, RefusalsCarryTheClientsCodes)
{
    const std::string a = Folder(kRootCatalog, "A");
    const std::string file = File(a, "f.txt");
    File(a, "taken.txt");
    const std::string gone = File(kRootCatalog, "gone.txt");
    m_disk.DeleteFile(m_cloud.Account(), gone);

    EXPECT_EQ(Rename(file, "taken.txt"), 204009405);
    EXPECT_EQ(Rename(a, "a/b"), 204009156);
    EXPECT_EQ(Move({file}, {}, a), 204009457);
    EXPECT_EQ(Move({}, {a}, kRootCatalog), 204009457);
    EXPECT_EQ(Move({}, {a}, a), 204009496);
    EXPECT_EQ(Delete({gone}, {}), 204009438);
    EXPECT_EQ(Delete({file, gone}, {}), 204009438) << "all or nothing";
    EXPECT_FALSE(Find(file)["tombstoned"].asBool());
    EXPECT_EQ(Restore(file), 204009438) << "not in the bin";
    EXPECT_EQ(Find("10020990101000000000")["result"].asInt(), 204009438);

    Json::Value stranger;
    stranger["account"] = "19999999999";
    stranger["id"] = a;
    EXPECT_EQ(Result("/localcloud/control/items/find", stranger), 9430);
    EXPECT_EQ(m_cloud.Control("POST", "/localcloud/control/items/rename", "[1]").status, 400);
}

TEST_F(DiskChangeControlTest, RecycleBinKeepsAFolderWholeAndRestoresIt)
{
    const std::string top = Folder(kRootCatalog, "top");
    const std::string inner = Folder(top, "inner");
    const std::string kept = File(top, "kept.txt");
    const std::string deep = File(inner, "deep.txt");
    // Deleted on its own before: not part of the folder's entry, and it stays deleted.
    const std::string earlier = File(top, "earlier.txt");
    m_disk.DeleteFile(m_cloud.Account(), earlier);

    // The file listed beside its folder belongs to the folder's entry.
    ASSERT_EQ(Delete({kept}, {top}), 0);
    for (const std::string& id : {top, inner, kept, deep})
        EXPECT_TRUE(Find(id)["tombstoned"].asBool()) << id;
    EXPECT_TRUE(WasPublished(top, kDelete));
    Json::Value bin = Bin();
    ASSERT_EQ(bin["entries"].size(), 1u) << bin;
    const Json::Value& entry = bin["entries"][0];
    EXPECT_EQ(entry["id"].asString(), top);
    EXPECT_EQ(entry["kind"].asString(), "catalog");
    EXPECT_EQ(entry["name"].asString(), "top");
    EXPECT_EQ(entry["parent_id"].asString(), kRootCatalog);
    std::vector<std::string> items;
    for (const Json::Value& item : entry["items"])
        items.push_back(item["id"].asString());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items.front(), top);
    EXPECT_EQ(std::set<std::string>(items.begin(), items.end()),
              (std::set<std::string>{top, inner, kept, deep}));

    // A new folder of the same name blocks the way back until it is gone.
    const std::string newcomer = Folder(kRootCatalog, "top");
    EXPECT_EQ(Restore(top), 204009405);
    ASSERT_EQ(Delete({}, {newcomer}), 0);
    ASSERT_EQ(Restore(top), 0);
    for (const std::string& id : {top, inner, kept, deep})
        EXPECT_FALSE(Find(id)["tombstoned"].asBool()) << id;
    EXPECT_EQ(Find(deep)["path"].asString(), "/top/inner");
    EXPECT_TRUE(Find(earlier)["tombstoned"].asBool());
    EXPECT_TRUE(WasPublished(deep, kCreate));
    bin = Bin();
    ASSERT_EQ(bin["entries"].size(), 1u);
    EXPECT_EQ(bin["entries"][0]["id"].asString(), newcomer);

    // An entry whose folder is deleted meanwhile has nowhere to go back to.
    const std::string file = File(inner, "late.txt");
    ASSERT_EQ(Delete({file}, {}), 0);
    ASSERT_EQ(Delete({}, {inner}), 0);
    EXPECT_EQ(Restore(file), 204009404);
}

// The client's plain deletion keeps what it deletes as every deletion does: in the bin, whole, and
// restorable with its ids; an item deleted already keeps the plain deletion's own codes.
TEST_F(DiskChangeControlTest, TheClientsDeletionGoesIntoTheRecycleBinToo)
{
    const std::string folder = Folder(kRootCatalog, "old");
    const std::string inner = File(folder, "inside.txt");
    const std::string loose = File(kRootCatalog, "loose.txt");
    ASSERT_NE(DeleteAsClient({loose}, {folder}).find("resultCode=\"0\""), std::string::npos);
    for (const std::string& id : {folder, inner, loose})
        EXPECT_TRUE(Find(id)["tombstoned"].asBool()) << id;
    const Json::Value bin = Bin();
    ASSERT_EQ(bin["entries"].size(), 2u) << bin;
    std::set<std::string> entries;
    for (const Json::Value& entry : bin["entries"])
        entries.insert(entry["id"].asString());
    EXPECT_EQ(entries, (std::set<std::string>{folder, loose}));

    EXPECT_NE(DeleteAsClient({}, {folder}).find("resultCode=\"204009406\""), std::string::npos);
    EXPECT_NE(DeleteAsClient({loose}, {}).find("resultCode=\"204029400\""), std::string::npos);
    ASSERT_EQ(Restore(folder), 0);
    EXPECT_EQ(Find(inner)["path"].asString(), "/old");
    EXPECT_FALSE(Find(inner)["tombstoned"].asBool());
}

// A write of a name that exists makes the next version and names the digest of the version it replaced
// (the one just before it, whatever a writer listed earlier); a new file replaced nothing. What a
// deletion took is found by the file's id.
TEST_F(DiskChangeControlTest, AWriteNamesTheVersionItReplacedAndADeletedFileTheVersionItWentWith)
{
    const auto write = [&](const std::vector<std::string>& names, const std::string& data) {
        Json::Value body;
        for (const std::string& name : names)
            body["names"].append(name);
        body["data"] = data;
        return Send("POST", "/localcloud/control/contents", body);
    };
    const auto digestOf = [&](const std::string& name) {
        Json::Value body;
        body["name"] = name;
        return Send("POST", "/localcloud/control/contents/find", body)["digest"].asString();
    };
    const Json::Value first = write({"a.txt"}, "one");
    ASSERT_EQ(first["result"].asInt(), 0) << first;
    EXPECT_EQ(first["replaced"], testsupport::ParseJson("[\"\"]"));
    const std::string one = digestOf("a.txt");
    ASSERT_FALSE(one.empty());
    write({"a.txt"}, "two");
    const std::string two = digestOf("a.txt");

    const Json::Value third = write({"a.txt", "b.txt"}, "three");
    ASSERT_EQ(third["result"].asInt(), 0) << third;
    ASSERT_EQ(third["replaced"].size(), 2u) << third;
    EXPECT_EQ(third["replaced"][0].asString(), two);
    EXPECT_EQ(third["replaced"][1].asString(), "");
    EXPECT_NE(one, two);

    // Found by id, a file names its current version's digest, and a deleted one the version it went with.
    const std::string id = third["content_ids"][0].asString();
    const std::string three = digestOf("a.txt");
    EXPECT_EQ(Find(id)["digest"].asString(), three);
    ASSERT_EQ(Delete({id}, {}), 0);
    EXPECT_TRUE(Find(id)["tombstoned"].asBool());
    EXPECT_EQ(Find(id)["digest"].asString(), three);
}

} // namespace
