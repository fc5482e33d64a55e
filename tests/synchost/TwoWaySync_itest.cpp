// Both directions through the sync host as a person uses it: changes made in the folder (new folders and
// files, a rename, a move, a deletion, a file moved and written at once) reach the cloud keeping the items'
// ids and the last bytes written; changes another device makes on the cloud (a rename, a move, a new folder
// and file, a deletion) come down after the push, deletions into the Trash and nothing else there; a file
// edited on both sides while the host was stopped ends with both contents on both sides, and so do a file
// edited here and one made here before the cloud's version of it came down; a cloud folder deleted while a
// file in it was edited here spares the edited file, which goes up again; a file or folder renamed here while
// the cloud deleted it reaches the cloud under its new name; a file renamed here onto a name the cloud took
// meanwhile keeps both files; a folder the cloud renamed onto one just made here becomes one with it, also
// when the cloud makes a new folder under the old name; what is made inside a folder the cloud just made
// here reaches the cloud when that folder is renamed at once; a folder renamed on both sides at once ends
// as one folder under the name given here, holding every file written into it on either side, also when
// the listing of the cloud's rename arrives after the local rename went up; and no log holds the password
// or a session token.
#include "synchost/HostCloud.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

using synchosttest::CloudTree;
using synchosttest::LocalTree;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class TwoWaySyncTest : public synchosttest::HostCloudTest
{
protected:
    // Everything below the local folder but its hidden files.
    LocalTree Local() const
    {
        LocalTree tree;
        for (auto& [path, content] : HostCloudTest::Local())
            if (path.ends_with("/") || (path.rfind('.', 0) != 0 && path.find("/.") == std::string::npos))
                tree[path] = content;
        return tree;
    }
    // The names in the Trash.
    std::set<std::string> Trashed() const
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(Trash(""), error))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The folder holds exactly two files, with these two contents, and the cloud two distinct ones.
    bool BothContentsOnBothSides(const std::string& here, const std::string& there) const
    {
        std::set<std::string> localContents, cloudDigests;
        const LocalTree local = Local();
        for (const auto& [path, content] : local)
            localContents.insert(content);
        for (const auto& [path, item] : Cloud())
            cloudDigests.insert(item.digest);
        return localContents.count(here) && localContents.count(there) && cloudDigests.size() == 2 &&
               local.size() == 2;
    }
    // Holds the cloud's push messages back, or lets them go.
    int HoldPush(bool held) const
    {
        Json::Value hold;
        hold["hold_delivery"] = held;
        return Control("/localcloud/control/push", hold)["result"].asInt();
    }
    // Another device writes a file of this name into a cloud folder (the bound one unless told).
    int WriteOnCloud(const std::string& name, const std::string& data, const std::string& folderId = {}) const
    {
        Json::Value put;
        put["account"] = m_cloud.Account();
        put["catalog_id"] = folderId.empty() ? m_folderId : folderId;
        put["names"].append(name);
        put["data"] = data;
        return Control("/localcloud/control/contents", put)["result"].asInt();
    }
    // Writes the file here and waits until the task it makes has ended (sent, or kept back).
    bool WriteHereAndAwaitItsTask(const std::string& name, const std::string& data) const
    {
        const size_t before = Output().size();
        WriteFile(Sync(name), data);
        return testsupport::WaitUntil([&] {
            const std::string since = Output().substr(before);
            return since.find("done: ") != std::string::npos || since.find("failed: ") != std::string::npos;
        });
    }
    // Waits until the cloud holds the file at path with the bytes of its copy here; cloud is the tree
    // last listed.
    bool AwaitFileOnCloud(const std::string& path, CloudTree& cloud) const
    {
        return testsupport::WaitUntil([&] {
            cloud = Cloud();
            return cloud.count(path) && cloud[path].digest == testsupport::Md5OfFile(Sync(path));
        });
    }
    // Waits until the host's latest run has said one of the two lines: the two routes a step may take.
    bool SaysEither(const std::string& one, const std::string& other) const
    {
        return testsupport::WaitUntil([&] {
            const std::string output = Output();
            return output.find(one) != std::string::npos || output.find(other) != std::string::npos;
        });
    }
    void RenameOntoAFolderJustMadeHere(bool remake);
    void RenameOnBothSidesAtOnce(bool held);
    // Starts the host with the folder docs holding a.txt and the folder pics, and waits until the cloud
    // holds them; cloud is the tree last listed.
    void StartWithDocsSynced(CloudTree& cloud)
    {
        ASSERT_NO_FATAL_FAILURE(StartHost());
        std::filesystem::create_directories(Sync("docs/pics"));
        WriteFile(Sync("docs/a.txt"), "first words");
        ASSERT_TRUE(AwaitFileOnCloud("docs/a.txt", cloud)) << Paths(cloud) << Output();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return (cloud = Cloud()).count("docs/pics/"); }))
            << Output();
    }
    // Whether the host's tracker watches the folder: one of its inotify descriptors lists a watch of the
    // folder's inode (/proc/<pid>/fdinfo). The watch is set as the tracker reads the folder's creation,
    // so a change made in the folder afterwards is told after that creation.
    bool TrackerWatches(const std::string& folder) const
    {
        struct stat st = {};
        if (::stat(folder.c_str(), &st) != 0)
            return false;
        std::error_code error;
        const std::string fdinfo = "/proc/" + std::to_string(m_host.Pid()) + "/fdinfo";
        for (const auto& entry : std::filesystem::directory_iterator(fdinfo, error)) {
            std::istringstream lines(ReadFile(entry.path().string()));
            for (std::string line; std::getline(lines, line);) {
                const size_t at = line.find(" ino:");
                if (line.rfind("inotify wd:", 0) == 0 && at != std::string::npos &&
                    std::stoull(line.substr(at + 5), nullptr, 16) == st.st_ino)
                    return true;
            }
        }
        return false;
    }
    Json::Value DeleteOnCloud(const std::string& key, const std::string& id) const
    {
        Json::Value remove;
        remove["account"] = m_cloud.Account();
        remove[key].append(id);
        return Control("/localcloud/control/items/delete", remove);
    }

    // The engine's log of this run: listings begun and ended are counted in it.
    std::string EngineLog() const { return ReadFile(m_dir.File("home/Documents/Tansy/log/TansySync.log")); }
    size_t Count(const std::string& text, const std::string& of) const
    {
        size_t count = 0;
        for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1))
            ++count;
        return count;
    }
    size_t ListingsEnded() const { return Count(EngineLog(), "End SyncDirFileInfo"); }
    // A listing's request has been sent and its answer not yet handled.
    bool ListingUnderWay() const
    {
        const std::string log = EngineLog();
        return log.rfind("Begin:: DIR_ID") != std::string::npos &&
               (log.rfind("Save remote data end") == std::string::npos ||
                log.rfind("Begin:: DIR_ID") > log.rfind("Save remote data end"));
    }
    // The name the engine's row of the cloud's item holds (T_SYNC_REMOTE), empty without one.
    std::string CloudRowName(const std::string& id) const
    {
        std::string name;
        sqlite3* db = nullptr;
        const std::string file = m_dir.File("home/Documents/Tansy/" + m_cloud.Account() + "/user.db");
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT REMOTE_NAME FROM T_SYNC_REMOTE WHERE REMOTE_ID = ?", -1, &st,
                                   nullptr) == SQLITE_OK &&
                sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return name;
    }

    // Every session token the cloud has issued to the account (the host's and this test's own).
    std::vector<std::string> Tokens() const
    {
        std::vector<std::string> tokens;
        sqlite3* db = nullptr;
        const std::string file = m_cloud.DataDir() + "/localcloud.db";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT TOKEN, REFRESH_TOKEN FROM T_SESSION", -1, &st, nullptr) ==
                SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    for (int column : {0, 1})
                        tokens.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return tokens;
    }
    // No log holds the password or a token: the host's, this test's own library's, the cloud's.
    void ExpectNoSecretInLogs() const
    {
        const std::vector<std::string> tokens = Tokens();
        EXPECT_FALSE(tokens.empty());
        std::vector<std::string> logs{m_cloud.LogFile()};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
            const std::string path = entry.path().string();
            if (entry.is_regular_file() &&
                (path.ends_with(".log") || path.ends_with(".out") || path.find("/log/") != std::string::npos))
                logs.push_back(path);
        }
        EXPECT_GT(logs.size(), 2u);
        for (const std::string& path : logs) {
            const std::string text = ReadFile(path);
            EXPECT_EQ(text.find(m_cloud.Password()), std::string::npos) << path << " holds the password";
            for (const std::string& token : tokens)
                EXPECT_EQ(text.find(token), std::string::npos) << path << " holds a session token";
        }
    }
};

std::string Md5(const std::string& path)
{
    return testsupport::Md5OfFile(path);
}

TEST_F(TwoWaySyncTest, LocalChangesReachTheCloudAndCloudChangesComeDown)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());

    // Made in the folder: a folder with a file and a file beside it.
    std::filesystem::create_directories(Sync("docs"));
    WriteFile(Sync("docs/a.txt"), "alpha");
    WriteFile(Sync("b.txt"), "bravo");
    CloudTree cloud;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.size() == 3 && cloud["docs/a.txt"].digest == Md5(Sync("docs/a.txt")) &&
               cloud["b.txt"].digest == Md5(Sync("b.txt")) && !cloud["docs/"].id.empty();
    })) << Paths(cloud)
        << Output();
    const std::string aId = cloud["docs/a.txt"].id;
    const std::string bId = cloud["b.txt"].id;

    // A rename, a move out of the folder, the emptied folder deleted, and a new folder.
    ASSERT_EQ(std::rename(Sync("b.txt").c_str(), Sync("b2.txt").c_str()), 0);
    ASSERT_EQ(std::rename(Sync("docs/a.txt").c_str(), Sync("a.txt").c_str()), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Cloud().count("a.txt") == 1; }))
        << Paths(Cloud()) << Output();
    std::filesystem::remove(Sync("docs"));
    std::filesystem::create_directories(Sync("empty"));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.size() == 3 && cloud.count("a.txt") && cloud.count("b2.txt") && cloud.count("empty/");
    })) << Paths(cloud)
        << Output();
    EXPECT_EQ(cloud["a.txt"].id, aId) << "a move keeps the file's id";
    EXPECT_EQ(cloud["b2.txt"].id, bId) << "a rename keeps the file's id";

    // Another device: a rename, a move into a folder, a new folder and file, and a deletion.
    const std::string emptyId = cloud["empty/"].id;
    Json::Value rename;
    rename["account"] = m_cloud.Account();
    rename["id"] = aId;
    rename["name"] = "a3.txt";
    ASSERT_EQ(Control("/localcloud/control/items/rename", rename)["result"].asInt(), 0);
    Json::Value move;
    move["account"] = m_cloud.Account();
    move["target_id"] = emptyId;
    move["content_ids"].append(bId);
    ASSERT_EQ(Control("/localcloud/control/items/move", move)["result"].asInt(), 0);
    Json::Value folder;
    folder["account"] = m_cloud.Account();
    folder["names"].append("fromcloud");
    folder["parent_id"] = m_folderId;
    const std::string madeId = Control("/localcloud/control/catalogs", folder)["catalog_ids"][0].asString();
    ASSERT_EQ(WriteOnCloud("c.txt", "charlie", madeId), 0);
    const std::map<std::string, std::string> expected = {{"a3.txt", "alpha"},
                                                         {"empty/", ""},
                                                         {"empty/b2.txt", "bravo"},
                                                         {"fromcloud/", ""},
                                                         {"fromcloud/c.txt", "charlie"}};
    std::map<std::string, std::string> local;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return (local = Local()) == expected; })) << Output();

    ASSERT_EQ(DeleteOnCloud("content_ids", aId)["result"].asInt(), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return !Local().count("a3.txt") && testsupport::SizeOf(Trash("a3.txt")) == 5;
    })) << Output();
    EXPECT_EQ(Local().size(), expected.size() - 1);
    EXPECT_EQ(Trashed(), std::set<std::string>{"a3.txt"}) << "only the deletion goes to the Trash";
    StopHost();
    ExpectNoSecretInLogs();
}

// A file renamed and moved at once, onto a name another file has beside it: the cloud holds it at its
// new place, under its new name and id, and the other file stays.
TEST_F(TwoWaySyncTest, AFileRenamedAndMovedOntoANameTakenBesideItReachesItsNewPlace)
{
    // Made before the host starts: its first scan brings them up, and the tracker has nothing of them
    // pending (a rename into a folder it has yet to report made is that folder's content).
    std::filesystem::create_directories(Sync("sub"));
    WriteFile(Sync("b.txt"), "bravo");
    WriteFile(Sync("e.txt"), "echo");
    ASSERT_NO_FATAL_FAILURE(StartHost());
    CloudTree cloud;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.size() == 3 && cloud["b.txt"].digest == Md5(Sync("b.txt")) &&
               cloud["e.txt"].digest == Md5(Sync("e.txt")) && !cloud["sub/"].id.empty();
    })) << Paths(cloud)
        << Output();
    const std::string bId = cloud["b.txt"].id;

    ASSERT_EQ(std::rename(Sync("b.txt").c_str(), Sync("sub/e.txt").c_str()), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.size() == 3 && cloud.count("e.txt") &&
               cloud["sub/e.txt"].digest == Md5(Sync("sub/e.txt"));
    })) << Paths(cloud)
        << Output();
    EXPECT_EQ(cloud["sub/e.txt"].id, bId) << Output();
    const LocalTree expected = {{"e.txt", "echo"}, {"sub/", ""}, {"sub/e.txt", "bravo"}};
    EXPECT_EQ(Local(), expected);
}

// A file renamed and moved at once and written at once under its new name (a save that replaces the
// moved file's bytes): the cloud holds the item at its new place with the written bytes, whichever
// order the rename, the move and the upload of the write take; a name beside it ("e.txt") or none.
TEST_F(TwoWaySyncTest, AFileMovedAndWrittenAtOnceReachesItsNewPlaceWithTheWrittenBytes)
{
    std::filesystem::create_directories(Sync("sub"));
    WriteFile(Sync("b.txt"), "bravo");
    WriteFile(Sync("c.txt"), "charlie");
    WriteFile(Sync("e.txt"), "echo");
    ASSERT_NO_FATAL_FAILURE(StartHost());
    CloudTree cloud;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.size() == 4 && cloud["b.txt"].digest == Md5(Sync("b.txt")) &&
               cloud["c.txt"].digest == Md5(Sync("c.txt")) && cloud["e.txt"].digest == Md5(Sync("e.txt"));
    })) << Paths(cloud)
        << Output();

    ASSERT_EQ(std::rename(Sync("b.txt").c_str(), Sync("sub/e.txt").c_str()), 0);
    WriteFile(Sync("sub/e.txt"), "bravo, written after the move");
    ASSERT_EQ(std::rename(Sync("c.txt").c_str(), Sync("sub/f.txt").c_str()), 0);
    WriteFile(Sync("sub/f.txt"), "charlie, written after the move");

    const LocalTree expected = {{"e.txt", "echo"},
                                {"sub/", ""},
                                {"sub/e.txt", "bravo, written after the move"},
                                {"sub/f.txt", "charlie, written after the move"}};
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return Local() == expected && cloud.size() == 4 && cloud.count("e.txt") &&
               cloud["sub/e.txt"].digest == Md5(Sync("sub/e.txt")) &&
               cloud["sub/f.txt"].digest == Md5(Sync("sub/f.txt"));
    })) << Paths(cloud)
        << Paths(Local()) << Output();
}

TEST_F(TwoWaySyncTest, AFileEditedOnBothSidesKeepsBothContentsOnBothSides)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    WriteFile(Sync("shared.txt"), "the first version");
    CloudTree cloud;
    ASSERT_TRUE(AwaitFileOnCloud("shared.txt", cloud)) << Paths(cloud) << Output();
    StopHost();

    // While the host is stopped, the file changes here and on the cloud.
    WriteFile(Sync("shared.txt"), "edited on this computer");
    ASSERT_EQ(DeleteOnCloud("content_ids", cloud["shared.txt"].id)["result"].asInt(), 0);
    ASSERT_EQ(WriteOnCloud("shared.txt", "edited on another device"), 0);

    ASSERT_NO_FATAL_FAILURE(StartHost());
    const auto bothEverywhere = [&] {
        return BothContentsOnBothSides("edited on this computer", "edited on another device");
    };
    ASSERT_TRUE(testsupport::WaitUntil(bothEverywhere)) << Paths(Cloud()) << Output();
    EXPECT_TRUE(Trashed().empty()) << "a conflict deletes nothing";
}

// The cloud's push is held back, so the host learns of the cloud's new version only after it has the
// local edit in hand: the upload must not replace a version it never saw.
TEST_F(TwoWaySyncTest, AFileWrittenOnTheCloudAndEditedHereBeforeItCameDownKeepsBothContents)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    WriteFile(Sync("e.txt"), "the first version");
    CloudTree cloud;
    ASSERT_TRUE(AwaitFileOnCloud("e.txt", cloud)) << Paths(cloud) << Output();

    ASSERT_EQ(HoldPush(true), 0);
    ASSERT_EQ(WriteOnCloud("e.txt", "written on another device"), 0);
    // The edit's task has ended (sent, or kept back) before the cloud's change is told.
    ASSERT_TRUE(WriteHereAndAwaitItsTask("e.txt", "edited on this computer")) << Output();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(HoldPush(false), 0);

    const auto bothEverywhere = [&] {
        return BothContentsOnBothSides("edited on this computer", "written on another device");
    };
    ASSERT_TRUE(testsupport::WaitUntil(bothEverywhere, std::chrono::seconds(60)))
        << Paths(Cloud()) << Paths(Local()) << Output();
}

// A new file of the same name on both sides, the cloud's push held back until the local one's upload
// has ended: the upload must not make the local file the next version of a cloud file it never saw.
TEST_F(TwoWaySyncTest, AFileMadeOnTheCloudAndOneOfTheSameNameMadeHereBeforeItCameDownKeepBothContents)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_EQ(HoldPush(true), 0);
    ASSERT_EQ(WriteOnCloud("n.txt", "made on another device"), 0);
    ASSERT_TRUE(WriteHereAndAwaitItsTask("n.txt", "made on this computer")) << Output();
    ASSERT_EQ(HoldPush(false), 0);

    const auto bothEverywhere = [&] {
        return BothContentsOnBothSides("made on this computer", "made on another device");
    };
    ASSERT_TRUE(testsupport::WaitUntil(bothEverywhere, std::chrono::seconds(60)))
        << Paths(Cloud()) << Paths(Local()) << Output();
}

// Another device deletes the file while it is renamed here; the push telling of the deletion is held
// back until the rename has been tried: the file, kept here under its new name, reaches the cloud as a
// new file.
TEST_F(TwoWaySyncTest, AFileRenamedHereWhileTheCloudDeletedItReachesTheCloudUnderItsNewName)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    WriteFile(Sync("a.txt"), "kept here");
    CloudTree cloud;
    ASSERT_TRUE(AwaitFileOnCloud("a.txt", cloud)) << Paths(cloud) << Output();

    ASSERT_EQ(HoldPush(true), 0);
    ASSERT_EQ(DeleteOnCloud("content_ids", cloud["a.txt"].id)["result"].asInt(), 0);
    std::filesystem::rename(Sync("a.txt"), Sync("b.txt"));
    // The rename reaches the cloud and is refused; or, when a scan begun before the hold lists the
    // deletion first, the engine's deletion of a.txt here finds it renamed already.
    ASSERT_TRUE(SaysEither("failed: rename cloud file a.txt -> b.txt", "done: delete local file a.txt"))
        << Output();
    ASSERT_EQ(HoldPush(false), 0);

    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.size() == 1 && cloud.count("b.txt") && cloud["b.txt"].digest == Md5(Sync("b.txt"));
    })) << Paths(cloud)
        << Output();
    EXPECT_EQ(Paths(Local()), Paths(LocalTree{{"b.txt", "kept here"}}));
}

// The cloud's push is held back while the folder is deleted there and renamed here: the rename cannot
// reach the cloud, and the folder goes up anew under its new name with what it holds.
TEST_F(TwoWaySyncTest, AFolderRenamedHereWhileTheCloudDeletedItGoesUpUnderItsNewName)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    std::filesystem::create_directories(Sync("old"));
    WriteFile(Sync("old/note.txt"), "kept words");
    CloudTree cloud;
    ASSERT_TRUE(AwaitFileOnCloud("old/note.txt", cloud)) << Paths(cloud) << Output();

    ASSERT_EQ(HoldPush(true), 0);
    ASSERT_EQ(DeleteOnCloud("catalog_ids", cloud["old/"].id)["result"].asInt(), 0);
    std::filesystem::rename(Sync("old"), Sync("docs"));
    // The rename reaches the cloud and is refused; or, when a scan begun before the hold lists the
    // deletion first, the engine's deletion of "old" here finds it renamed already.
    ASSERT_TRUE(SaysEither("failed: rename cloud folder old -> docs", "done: delete local folder old"))
        << Output();
    ASSERT_EQ(HoldPush(false), 0);

    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.count("docs/note.txt") && cloud["docs/note.txt"].digest == Md5(Sync("docs/note.txt")) &&
               Paths(cloud) == Paths(Local());
    })) << Paths(cloud)
        << Paths(Local()) << Output();
}

// Another device renames the folder old to pics while a folder pics is made here (and, with remake, makes
// a new folder old); the push telling of it comes before the tracker tells of the new folder, so the
// local rename finds its place taken. The two folders become one, pics, holding what old held, on both
// sides; a new old is made here as a folder of its own.
void TwoWaySyncTest::RenameOntoAFolderJustMadeHere(bool remake)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    std::filesystem::create_directories(Sync("old"));
    WriteFile(Sync("old/note.txt"), "kept words");
    CloudTree cloud;
    ASSERT_TRUE(AwaitFileOnCloud("old/note.txt", cloud)) << Paths(cloud) << Output();

    ASSERT_EQ(HoldPush(true), 0);
    Json::Value rename = Request();
    rename["id"] = cloud["old/"].id;
    rename["name"] = "pics";
    ASSERT_EQ(Control("/localcloud/control/items/rename", rename)["result"].asInt(), 0);
    if (remake) {
        Json::Value make = Request();
        make["parent_id"] = m_folderId;
        make["names"].append("old");
        ASSERT_EQ(Control("/localcloud/control/catalogs", make)["result"].asInt(), 0);
    }
    std::filesystem::create_directories(Sync("pics"));
    ASSERT_EQ(HoldPush(false), 0);

    const std::string expected = remake ? "old/ pics/ pics/note.txt " : "pics/ pics/note.txt ";
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return Paths(cloud) == expected && cloud["pics/note.txt"].digest == Md5(Sync("pics/note.txt")) &&
               Paths(Local()) == expected;
    })) << Paths(cloud)
        << Paths(Local()) << Output();
    EXPECT_EQ(ReadFile(Sync("pics/note.txt")), "kept words");
}

TEST_F(TwoWaySyncTest, AFolderTheCloudRenamedOntoOneJustMadeHereBecomesOneWithIt)
{
    RenameOntoAFolderJustMadeHere(false);
}

TEST_F(TwoWaySyncTest, AFolderTheCloudRenamedOntoOneJustMadeHereAndMadeAnewUnderItsOldNameBecomesTwo)
{
    RenameOntoAFolderJustMadeHere(true);
}

// Another device makes b.txt on the cloud while a.txt is renamed to b.txt here; the push telling of it is
// held back until the cloud has refused the rename for good (the name is taken). Both files are kept on
// both sides: the renamed one under a conflict-copy name, the other device's as b.txt.
TEST_F(TwoWaySyncTest, AFileRenamedHereOntoANameTheCloudTookMeanwhileKeepsBothFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    WriteFile(Sync("a.txt"), "renamed here");
    CloudTree cloud;
    ASSERT_TRUE(AwaitFileOnCloud("a.txt", cloud)) << Paths(cloud) << Output();

    ASSERT_EQ(HoldPush(true), 0);
    ASSERT_EQ(WriteOnCloud("b.txt", "made on another device"), 0);
    std::filesystem::rename(Sync("a.txt"), Sync("b.txt"));
    // The rename reaches the cloud and is refused, its name being taken; or, when a listing begun before
    // the hold names the cloud's b.txt first, its download moves the renamed file aside here.
    ASSERT_TRUE(SaysEither("failed: rename cloud file a.txt -> b.txt (9405", "done: download b.txt"))
        << Output();
    ASSERT_EQ(HoldPush(false), 0);

    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        const LocalTree local = Local();
        return BothContentsOnBothSides("renamed here", "made on another device") && !cloud.count("a.txt") &&
               local.count("b.txt") && local.at("b.txt") == "made on another device" &&
               cloud.count("b.txt") && cloud["b.txt"].digest == Md5(Sync("b.txt"));
    })) << Paths(Cloud())
        << Paths(Local()) << Output();
}

// Another device renames the folder docs to work while it is renamed to old here, and files are written
// into both at once; with held, the push telling of the cloud's rename is held back until the local rename
// has been handed to the engine, else the two come within a few milliseconds of each other. The sides end
// with one folder holding every file written, under the name given here: the later rename, which goes up
// by the folder's id.
void TwoWaySyncTest::RenameOnBothSidesAtOnce(bool held)
{
    CloudTree cloud;
    ASSERT_NO_FATAL_FAILURE(StartWithDocsSynced(cloud));

    if (held)
        ASSERT_EQ(HoldPush(true), 0);
    Json::Value rename = Request();
    rename["id"] = cloud["docs/"].id;
    rename["name"] = "work";
    ASSERT_EQ(Control("/localcloud/control/items/rename", rename)["result"].asInt(), 0);
    std::filesystem::rename(Sync("docs"), Sync("old"));
    ASSERT_EQ(WriteOnCloud("c.txt", "written on another device", cloud["docs/"].id), 0);
    WriteFile(Sync("old/b.txt"), "written here");
    if (held) {
        ASSERT_TRUE(Says("rename cloud folder docs -> old")) << Output();
        ASSERT_EQ(HoldPush(false), 0);
    }

    const std::string expected = "old/ old/a.txt old/b.txt old/c.txt old/pics/ ";
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return Paths(cloud) == expected && Paths(Local()) == expected &&
               cloud["old/b.txt"].digest == Md5(Sync("old/b.txt")) &&
               cloud["old/c.txt"].digest == Md5(Sync("old/c.txt"));
    })) << Paths(cloud)
        << Paths(Local()) << Output();
    EXPECT_EQ(ReadFile(Sync("old/a.txt")), "first words");
    EXPECT_EQ(ReadFile(Sync("old/c.txt")), "written on another device");
}

TEST_F(TwoWaySyncTest, AFolderRenamedOnBothSidesAtOnceEndsAsOneFolderHoldingEveryFile)
{
    RenameOnBothSidesAtOnce(true);
}

TEST_F(TwoWaySyncTest, AFolderRenamedOnBothSidesWithinMillisecondsEndsAsOneFolderHoldingEveryFile)
{
    RenameOnBothSidesAtOnce(false);
}

// Another device renames the folder docs to work, and the listing that tells of it is read by the cloud
// at once but comes slowly (a piece a second); the folder is renamed to old here meanwhile, and that rename
// goes up before the listing has arrived. The listing is older than the rename: once it has ended, the
// engine's row of the cloud's folder names old, and the sides end with one folder, old, holding what docs
// held (no later listing comes to mend a row taken from it: the engine's own changes are not pushed).
TEST_F(TwoWaySyncTest, AFolderRenamedHereWhileAListingOfTheCloudsRenameCameSlowlyEndsUnderTheLocalName)
{
    CloudTree cloud;
    ASSERT_NO_FATAL_FAILURE(StartWithDocsSynced(cloud));
    const std::string folderId = cloud["docs/"].id;
    // Every listing asked for so far has ended.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return CloudRowName(folderId) == "docs" && !ListingUnderWay();
    })) << Output();
    const size_t ended = ListingsEnded();

    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "syncDirFileInfo", .action = "slow", .bytes = 100, .ms = 1000}));
    Json::Value rename = Request();
    rename["id"] = folderId;
    rename["name"] = "work";
    ASSERT_EQ(Control("/localcloud/control/items/rename", rename)["result"].asInt(), 0);
    std::filesystem::rename(Sync("docs"), Sync("old"));
    ASSERT_TRUE(Says("done: rename cloud folder docs -> old")) << Output();

    ASSERT_TRUE(testsupport::WaitUntil([&] { return ListingsEnded() > ended && !ListingUnderWay(); }))
        << Output();
    EXPECT_EQ(CloudRowName(folderId), "old") << "the listing older than the rename took the row back";
    const std::string expected = "old/ old/a.txt old/pics/ ";
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return Paths(cloud) == expected && Paths(Local()) == expected;
    })) << Paths(cloud)
        << Paths(Local()) << Output();
    EXPECT_EQ(ReadFile(Sync("old/a.txt")), "first words");
}

TEST_F(TwoWaySyncTest, ACloudFolderDeletedWhileAFileInItWasEditedHereSparesTheEditedFile)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    std::filesystem::create_directories(Sync("keep"));
    WriteFile(Sync("keep/note.txt"), "first words");
    WriteFile(Sync("keep/other.txt"), "untouched");
    CloudTree cloud;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.size() == 3 && cloud["keep/note.txt"].digest == Md5(Sync("keep/note.txt")) &&
               cloud["keep/other.txt"].digest == Md5(Sync("keep/other.txt"));
    })) << Paths(cloud)
        << Output();
    StopHost();

    WriteFile(Sync("keep/note.txt"), "first words, and more written here");
    ASSERT_EQ(DeleteOnCloud("catalog_ids", cloud["keep/"].id)["result"].asInt(), 0);

    ASSERT_NO_FATAL_FAILURE(StartHost());
    // Once the folder's deletion has come down, the edit is still where it was.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return Output().find("done: delete local folder keep") != std::string::npos;
    })) << Paths(Cloud())
        << Output();
    EXPECT_EQ(ReadFile(Sync("keep/note.txt")), "first words, and more written here");
    EXPECT_EQ(Trashed().count("note.txt"), 0u);
    // What was kept goes up again, in a folder of its own on the cloud, and the sides agree. (The
    // untouched file may be kept too: with the host stopped, the cloud's listing no longer names it.)
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return cloud.count("keep/") && cloud.count("keep/note.txt") &&
               cloud["keep/note.txt"].digest == Md5(Sync("keep/note.txt")) && Paths(cloud) == Paths(Local());
    })) << Paths(cloud)
        << Output();
}

// Another device makes the folder work; the moment the engine has made it here (and the tracker has read
// that), a folder with a file is made in it and work is renamed to docs, all before the tracker tells of
// the engine's folder. What was made in it reaches the cloud at its new place, with the folder's rename.
TEST_F(TwoWaySyncTest, AFolderMadeInsideOneTheCloudJustMadeHereReachesTheCloudWhenTheOuterIsRenamed)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    Json::Value folder = Request();
    folder["parent_id"] = m_folderId;
    folder["names"].append("work");
    ASSERT_EQ(Control("/localcloud/control/catalogs", folder)["result"].asInt(), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return Output().find("done: create local folder work") != std::string::npos && TrackerWatches(Sync("work"));
    })) << Output();
    std::filesystem::create_directories(Sync("work/inner"));
    // Renamed before the tracker reads the inner folder's creation, its old path would name nothing.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return TrackerWatches(Sync("work/inner")); })) << Output();
    WriteFile(Sync("work/inner/a.txt"), "made inside");
    std::filesystem::rename(Sync("work"), Sync("docs"));

    const std::string expected = "docs/ docs/inner/ docs/inner/a.txt ";
    CloudTree cloud;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        cloud = Cloud();
        return Paths(cloud) == expected && cloud["docs/inner/a.txt"].digest == Md5(Sync("docs/inner/a.txt")) &&
               Paths(Local()) == expected;
    })) << Paths(cloud)
        << Paths(Local()) << Output();
}

} // namespace
