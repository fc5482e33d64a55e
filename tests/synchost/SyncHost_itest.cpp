// The sync host run as a person runs it: signed in to the local cloud with the demo password, a file
// written into the folder reaches the cloud, SIGTERM stops it cleanly; a refused password, bad
// arguments and a server that cannot be reached each end (or wait) with a clear line, never a crash.
#include "Public/inc/Database/UserDB.h"
#include "support/ChildProcess.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Starts the real host binary in a child process and judges it from outside: by its output, its
// exit status, the files on disk and what the cloud answers. HostRun gives each run a home of its
// own below a temporary folder, and SyncHostTest adds a local cloud, its config and the password
// files. The tests seed the cloud through control routes, start the host, wait for a line or a
// file, then mostly signal it and wait for its exit. Waiting comes before checking because the
// host works in parallel with the test. kExit bounds the wait for the exit, so a hung host fails
// the test instead of blocking it.
constexpr auto kExit = std::chrono::seconds(60);

// One run of the host. It keeps only a reference to the temporary folder, so the TempDir must
// outlive it: the tests declare the folder first or hold it in the fixture.
class HostRun
{
public:
    explicit HostRun(const TempDir& dir) : m_dir(dir) {}

    // The XDG variables turn the host's documents, config, data and cache away from the real
    // user's home. The tests rely on this layout: logs and user.db are looked for below
    // home/Documents, the Trash below home/share.
    bool Start(const std::vector<std::string>& args)
    {
        const std::string home = m_dir.File("home");
        std::filesystem::create_directories(home);
        return m_process.Start(SYNCHOST_BINARY, args,
                               {"XDG_DOCUMENTS_DIR=" + home + "/Documents",
                                "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/share",
                                "XDG_CACHE_HOME=" + home + "/cache"},
                               m_dir.File("host.out"));
    }
    std::string Output() const { return ReadFile(m_dir.File("host.out")); }
    // Polls the whole output so far, so a text printed before the call counts too. It therefore
    // cannot tell a second occurrence of a line from the first.
    bool Says(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(60)) const
    {
        return testsupport::WaitUntil([&] { return Output().find(text) != std::string::npos; }, deadline);
    }
    testsupport::ChildProcess& Process() { return m_process; }
    // Every file the host wrote below its home, as one text.
    std::string AllLogs() const
    {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.File("home/Documents")))
            if (entry.is_regular_file() && entry.path().string().find("/log/") != std::string::npos)
                all += ReadFile(entry.path().string());
        return all;
    }

private:
    const TempDir& m_dir;
    testsupport::ChildProcess m_process;
};

class SyncHostTest : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the config and the credential below are made from
        // m_cloud. The macro leaves this SetUp when the base one failed fatally.
        ASSERT_NO_FATAL_FAILURE(LocalCloudTest::SetUp());
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_dir.Path()).empty());
        // The demo password proves the account in the credential sign-in too.
        Json::Value credential;
        credential["account"] = m_cloud.Account();
        credential["pintype"] = "9";
        credential["password"] = m_cloud.Password();
        ASSERT_EQ(
            m_cloud.Control("POST", "/localcloud/control/aas/credential", testsupport::JsonText(credential))
                .status,
            200);
        // The line end after the password is deliberate input: the sign-in has to succeed with a
        // file that ends in a newline.
        WriteFile(m_dir.File("pw"), m_cloud.Password() + "\n");
        WriteFile(m_dir.File("wrong"), "not-the-password\n");
    }

    // The right and the refused sign-in differ only in the password file, so a different outcome
    // comes from the password alone. The config folder is the one SetUp wrote the SDK config into.
    std::vector<std::string> Args(const std::string& passwordFile) const
    {
        return {"--account", m_cloud.Account(),  "--password-file", passwordFile,
                "--sync",    m_dir.File("sync"), "--config",        m_dir.Path()};
    }

    Json::Value Control(const std::string& path, const Json::Value& body) const
    {
        bool parsed = false;
        return testsupport::ParseJson(m_cloud.Control("POST", path, testsupport::JsonText(body)).body,
                                      &parsed);
    }

    TempDir m_dir;
};

TEST_F(SyncHostTest, KeepsAFolderInStepAndStopsCleanlyOnSigterm)
{
    // The sync folder exists on the cloud already: the host finds it by name.
    Json::Value folder;
    folder["account"] = m_cloud.Account();
    folder["names"].append("Tansy sync");
    folder["type"] = 7;
    // The id is kept to look for the uploaded file in exactly this folder later.
    const std::string folderId = Control("/localcloud/control/catalogs", folder)["catalog_ids"][0].asString();
    ASSERT_FALSE(folderId.empty());

    HostRun host(m_dir);
    ASSERT_TRUE(host.Start(Args(m_dir.File("pw"))));
    ASSERT_TRUE(host.Says("running")) << host.Output();
    // Checked after "running", when the start is over: had the host missed the existing folder and
    // made a second one, the line would be there by now.
    EXPECT_EQ(host.Output().find("made the cloud folder"), std::string::npos) << host.Output();

    WriteFile(m_dir.File("sync/hello.txt"), "hello from the host");
    // The cloud is asked only after this line. Without the wait the search below could run before
    // the upload ended.
    ASSERT_TRUE(host.Says("done: upload hello.txt")) << host.Output();

    Json::Value find;
    find["account"] = m_cloud.Account();
    find["catalog_id"] = folderId;
    find["name"] = "hello.txt";
    // The cloud holds the file with its digest.
    const Json::Value found = Control("/localcloud/control/contents/find", find);
    EXPECT_EQ(found["result"].asInt(), 0) << found;
    EXPECT_EQ(found["digest"].asString(), testsupport::Md5OfFile(m_dir.File("sync/hello.txt")));

    ASSERT_TRUE(host.Process().Signal(SIGTERM));
    const auto status = host.Process().WaitExit(kExit);
    // The status is empty when the host did not exit in time, so this must hold before it is
    // dereferenced.
    ASSERT_TRUE(status.has_value()) << host.Output();
    EXPECT_EQ(*status, 0) << host.Output();
    EXPECT_NE(host.Output().find("stopping"), std::string::npos);
    // Read after the exit, when the host adds nothing more to its logs. The password file itself
    // lies outside home/Documents and is not among them.
    EXPECT_EQ(host.AllLogs().find(m_cloud.Password()), std::string::npos) << "a log holds the password";
}

TEST_F(SyncHostTest, AFirstSyncBringsDownACloudTreeIntoAnEmptyFolder)
{
    // 50 files of distinct content in three nested folders below the sync folder.
    Json::Value request;
    request["account"] = m_cloud.Account();
    request["names"].append("Tansy sync");
    request["type"] = 7;
    std::string parent = Control("/localcloud/control/catalogs", request)["catalog_ids"][0].asString();
    ASSERT_FALSE(parent.empty());
    std::map<std::string, std::string> expected; // path below the folder -> content
    std::string path;
    for (const char* name : {"a", "b", "c"}) {
        // The request is reused for each level, so the names are emptied first; otherwise the
        // second request would ask for "a" and "b" together. Account and type stay as set.
        request["names"] = Json::arrayValue;
        request["names"].append(name);
        // Each new folder becomes the parent of the next, which gives a/, a/b/ and a/b/c/.
        request["parent_id"] = parent;
        parent = Control("/localcloud/control/catalogs", request)["catalog_ids"][0].asString();
        ASSERT_FALSE(parent.empty());
        path += std::string(name) + "/";
        // 16 files in a, 16 in b and 18 in c make the 50.
        for (int i = 0; i < (name[0] == 'c' ? 18 : 16); ++i) {
            const std::string file = "f" + std::to_string(i) + ".txt";
            // The path at the front keeps files with the same i distinct across folders, and the
            // length grows with i. For i = 3 in b this is "a/b/f3.txt", a space and 100 + 3 * 37 =
            // 211 times 'd', 222 bytes in all.
            const std::string content =
                path + file + " " + std::string(100 + i * 37, static_cast<char>('a' + i));
            Json::Value put;
            put["account"] = m_cloud.Account();
            put["catalog_id"] = parent;
            put["names"].append(file);
            put["data"] = content;
            ASSERT_EQ(Control("/localcloud/control/contents", put)["result"].asInt(), 0);
            expected[path + file] = content;
        }
    }
    // Guards the test's own data: a path used twice would overwrite its map entry and leave fewer
    // than 50.
    ASSERT_EQ(expected.size(), 50u);

    HostRun host(m_dir);
    ASSERT_TRUE(host.Start(Args(m_dir.File("pw"))));
    // Compares sizes only, which is cheap enough to poll; the contents are compared once
    // afterwards. The cast keeps the comparison signed, so a negative size for a missing file
    // never matches.
    const auto allThere = [&] {
        for (const auto& [file, content] : expected)
            if (testsupport::SizeOf(m_dir.File("sync/" + file)) != static_cast<long long>(content.size()))
                return false;
        return true;
    };
    ASSERT_TRUE(testsupport::WaitUntil(allThere, std::chrono::seconds(60))) << host.Output();
    for (const auto& [file, content] : expected)
        EXPECT_EQ(ReadFile(m_dir.File("sync/" + file)), content) << file;

    // The sync base comes to know every file and folder. A download's file is in place a moment before
    // its task records it, so that is awaited (read beside the running host) before the host is stopped.
    const std::string userDb = m_dir.File("home/Documents/Tansy/" + m_cloud.Account() + "/user.db");
    // Opens the database anew on each call to see what the host has recorded since. While it
    // cannot be opened the count is 0, so the wait simply goes on.
    const auto baseRows = [&] {
        CUserDB db;
        std::vector<tagBaseRow> base;
        if (db.OpenDatabaseReadOnly(userDb))
            db.SelectAllBaseTable(base);
        return base.size();
    };
    // 53 rows are the 50 files and the 3 folders a, b and c; the sync folder itself is not
    // counted. A miss does not end the test, so the clean stop is still checked.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return baseRows() == 53u; }, std::chrono::seconds(60)))
        << baseRows() << " base rows\n"
        << host.Output();

    ASSERT_TRUE(host.Process().Signal(SIGTERM));
    const auto status = host.Process().WaitExit(kExit);
    ASSERT_TRUE(status.has_value()) << host.Output();
    EXPECT_EQ(*status, 0) << host.Output();
    EXPECT_EQ(baseRows(), 53u) << "the stop kept what was recorded";
}

TEST_F(SyncHostTest, AFileMovedOutOfTheFolderOnTheCloudLeavesTheLocalFolderForTheTrash)
{
    Json::Value request;
    request["account"] = m_cloud.Account();
    request["names"].append("Tansy sync");
    request["type"] = 7;
    const std::string folder = Control("/localcloud/control/catalogs", request)["catalog_ids"][0].asString();
    Json::Value put;
    put["account"] = m_cloud.Account();
    put["catalog_id"] = folder;
    put["names"].append("leaves.txt");
    put["names"].append("stays.txt");
    // Both files get these 12 bytes, the size the waits below look for.
    put["data"] = "some content";
    const Json::Value made = Control("/localcloud/control/contents", put);
    ASSERT_EQ(made["result"].asInt(), 0);

    HostRun host(m_dir);
    ASSERT_TRUE(host.Start(Args(m_dir.File("pw"))));
    // Both files must be down before the move, or there would be no local copy to send to the
    // Trash.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return testsupport::SizeOf(m_dir.File("sync/leaves.txt")) == 12 &&
               testsupport::SizeOf(m_dir.File("sync/stays.txt")) == 12;
    })) << host.Output();

    // Another device moves the file to the root of the cloud disk: the push brings the change, and the
    // local copy goes to the Trash, not lost.
    Json::Value move;
    move["account"] = m_cloud.Account();
    move["target_id"] = "00019700101000000001";
    // The first id belongs to leaves.txt, the first name in the request above.
    move["content_ids"].append(made["content_ids"][0]);
    ASSERT_EQ(Control("/localcloud/control/items/move", move)["result"].asInt(), 0);
    // Trash/files below XDG_DATA_HOME, which Start points at home/share.
    const std::string trashed = m_dir.File("home/share/Trash/files/leaves.txt");
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        // Both conditions are needed: a negative size shows the file has left the folder, and the
        // 12 bytes in the Trash show it was moved there, not deleted.
        return testsupport::SizeOf(m_dir.File("sync/leaves.txt")) < 0 && testsupport::SizeOf(trashed) == 12;
    })) << host.Output();
    // The file that was not moved must be untouched, so the host acted on one item and not on the
    // whole folder.
    EXPECT_EQ(testsupport::SizeOf(m_dir.File("sync/stays.txt")), 12);

    ASSERT_TRUE(host.Process().Signal(SIGTERM));
    ASSERT_TRUE(host.Process().WaitExit(kExit).has_value()) << host.Output();
}

TEST_F(SyncHostTest, ARefusedPasswordEndsWithStatusOne)
{
    HostRun host(m_dir);
    ASSERT_TRUE(host.Start(Args(m_dir.File("wrong"))));
    // No signal is sent: the host has to give up by itself after the refusal instead of retrying.
    const auto status = host.Process().WaitExit(kExit);
    ASSERT_TRUE(status.has_value()) << host.Output();
    EXPECT_EQ(*status, 1) << host.Output();
    EXPECT_NE(host.Output().find("sign-in refused"), std::string::npos) << host.Output();
}

// A plain TEST without the local cloud, since the arguments are turned down before any server is
// needed. Status 2 tells this apart from the 1 of a refused sign-in.
TEST(SyncHostProgram, BadArgumentsGetTheUsageAndStatusTwo)
{
    TempDir dir;
    HostRun host(dir);
    ASSERT_TRUE(host.Start({"--account", "a", "--password", "secret", "--sync", dir.File("s")}));
    const auto status = host.Process().WaitExit(kExit);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 2);
    EXPECT_NE(host.Output().find("--password is not taken on the command line"), std::string::npos)
        << host.Output();
    EXPECT_NE(host.Output().find("usage: "), std::string::npos) << host.Output();
}

TEST(SyncHostProgram, AServerThatCannotBeReachedIsRetriedUntilStopped)
{
    TempDir dir;
    // Nothing listens on the discard port of loopback.
    WriteFile(dir.File("sdkconfig.ini"),
              "[SDK]\nAasServer=https://127.0.0.1:9\nThirdLoginHttp=http://127.0.0.1:9\n"
              "ThirdLoginHttps=https://127.0.0.1:9\n");
    WriteFile(dir.File("pw"), "pw\n");
    HostRun host(dir);
    ASSERT_TRUE(host.Start({"--account", "a", "--password-file", dir.File("pw"), "--sync", dir.File("s"),
                            "--config", dir.Path()}));
    ASSERT_TRUE(host.Says("cannot reach the sign-in server; retrying")) << host.Output();
    // Sent once the retry line is out, so the stop has to work while the host is still not signed
    // in. SIGINT must end it with status 0, as SIGTERM does in the tests above.
    ASSERT_TRUE(host.Process().Signal(SIGINT));
    const auto status = host.Process().WaitExit(kExit);
    ASSERT_TRUE(status.has_value()) << host.Output();
    EXPECT_EQ(*status, 0) << host.Output();
}

} // namespace
