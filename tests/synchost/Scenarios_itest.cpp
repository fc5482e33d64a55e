// Scenarios of two devices of one account against the local cloud, as people use them: each acts, waits
// until both devices and the cloud hold the same tree (compared by content digest), and checks that no
// content ever written is lost (it stands at its place, in a conflict copy, in a Trash or on the cloud).
// The hosts run with short pauses between tries and a short periodic listing, so that a scenario's
// faults pass in seconds; every wait is for a state or a line, with a deadline only a hang reaches.
#include "HostCloud.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using synchosttest::CloudTree;
using testsupport::ReadFile;
using testsupport::WriteFile;

// path -> MD5 of its content ("" for a folder, whose path ends in "/").
using DigestTree = std::map<std::string, std::string>;

constexpr auto kConverge = std::chrono::seconds(60);

// One device: a sync host with a home and a sync folder of its own below the test's folder.
class CDevice
{
public:
    CDevice(const testsupport::TempDir& dir, std::string name) : m_dir(dir), m_name(std::move(name))
    {
        std::filesystem::create_directories(Sync(""));
    }
    ~CDevice() { Stop(); }

    bool Start(const std::string& account)
    {
        const std::string home = m_dir.File(m_name + "/home");
        return m_host.Start(SYNCHOST_BINARY,
                            {"--account", account, "--password-file", m_dir.File("pw"), "--sync", Sync(""),
                             "--config", m_dir.Path(),
                             // Tries again from a fifth of a second on; lists the cloud every 3 s, which
                             // is also the longest pause between two tries.
                             "--setting", "RETRY_PAUSE_MS=200", "--setting", "REMOTE_SCAN_INTERVAL=3"},
                            {"XDG_DOCUMENTS_DIR=" + home + "/Documents", "XDG_CONFIG_HOME=" + home + "/config",
                             "XDG_DATA_HOME=" + home + "/share", "XDG_CACHE_HOME=" + home + "/cache"},
                            OutputFile(++m_runs)) &&
               Says("running");
    }
    void Stop()
    {
        if (m_host.Pid() <= 0)
            return;
        m_host.Signal(SIGTERM);
        const auto status = m_host.WaitExit(synchosttest::kHostExit);
        EXPECT_TRUE(status.has_value() && *status == 0) << m_name << ":\n" << Output();
    }

    std::string Sync(const std::string& path) const { return m_dir.File(m_name + "/sync/" + path); }
    std::string Output() const { return ReadFile(OutputFile(m_runs)); }
    bool Says(const std::string& text) const
    {
        return testsupport::WaitUntil([&] { return Output().find(text) != std::string::npos; });
    }
    size_t Count(const std::string& text) const
    {
        const std::string output = Output();
        size_t count = 0;
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++count;
        return count;
    }
    // The engine's logs of every run.
    std::string Logs() const
    {
        std::string all;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(m_dir.File(m_name + "/home/Documents"), error))
            if (entry.is_regular_file() && entry.path().string().find("/log/") != std::string::npos)
                all += ReadFile(entry.path().string());
        return all;
    }

    // The folder's items (hidden ones left out: the engine's temporary files), by content digest.
    DigestTree Tree() const
    {
        DigestTree tree;
        const std::filesystem::path root = Sync("");
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = it->path().lexically_relative(root).string();
            if (path.starts_with(".") || path.find("/.") != std::string::npos)
                continue;
            std::error_code typeError;
            if (it->is_directory(typeError))
                tree[path + "/"] = "";
            else
                tree[path] = testsupport::Md5OfFile(it->path().string());
        }
        return tree;
    }
    // The contents of the files below the folder and in the device's Trash.
    std::set<std::string> Contents() const
    {
        std::set<std::string> contents;
        for (const std::string& root : {Sync(""), m_dir.File(m_name + "/home/share/Trash/files")}) {
            std::error_code error;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
                if (entry.is_regular_file())
                    contents.insert(ReadFile(entry.path().string()));
        }
        return contents;
    }

private:
    std::string OutputFile(int run) const { return m_dir.File(m_name + "-" + std::to_string(run) + ".out"); }

    const testsupport::TempDir& m_dir;
    std::string m_name;
    testsupport::ChildProcess m_host;
    int m_runs = 0;
};

class ScenarioTest : public synchosttest::HostCloudTest
{
protected:
    void StartBoth()
    {
        ASSERT_TRUE(m_a.Start(m_cloud.Account())) << m_a.Output();
        ASSERT_TRUE(m_b.Start(m_cloud.Account())) << m_b.Output();
    }
    // Writes a file on a device and remembers its content as one that must never be lost; the content it
    // replaces is the user's to lose.
    void Write(const CDevice& device, const std::string& path, const std::string& content)
    {
        if (std::filesystem::exists(device.Sync(path)))
            m_written.erase(ReadFile(device.Sync(path)));
        WriteFile(device.Sync(path), content);
        m_written.insert(content);
    }
    DigestTree CloudDigests() const
    {
        DigestTree tree;
        for (const auto& [path, item] : Cloud())
            tree[path] = item.digest;
        return tree;
    }
    // Both devices hold what the cloud lists, but for the paths left out (never synced by design).
    bool Converged(const std::set<std::string>& leftOut = {}) const
    {
        DigestTree cloud = CloudDigests();
        if (cloud.count("<listing failed>"))
            return false;
        for (const CDevice* device : {&m_a, &m_b}) {
            DigestTree local = device->Tree();
            for (const std::string& path : leftOut)
                local.erase(path);
            if (local != cloud)
                return false;
        }
        return true;
    }
    bool AwaitConverged(const std::set<std::string>& leftOut = {}) const
    {
        return testsupport::WaitUntil([&] { return Converged(leftOut); }, kConverge);
    }
    // Every content written is somewhere: on a device (at its place or in a conflict copy), in a Trash,
    // or on the cloud.
    std::string Lost() const
    {
        std::set<std::string> found = m_a.Contents();
        found.merge(m_b.Contents());
        std::set<std::string> cloudDigests;
        for (const auto& [path, item] : Cloud())
            cloudDigests.insert(item.digest);
        std::string lost;
        for (const std::string& content : m_written) {
            testsupport::TempDir scratch;
            WriteFile(scratch.File("c"), content);
            if (!found.count(content) && !cloudDigests.count(testsupport::Md5OfFile(scratch.File("c"))))
                lost += "\"" + content + "\" ";
        }
        return lost;
    }
    std::string State() const
    {
        std::string text = "cloud: ";
        for (const auto& [path, digest] : CloudDigests())
            text += path + " ";
        for (const CDevice* device : {&m_a, &m_b}) {
            text += "\nlocal: ";
            for (const auto& [path, digest] : device->Tree())
                text += path + " ";
        }
        return text + "\n-- A:\n" + m_a.Output() + "\n-- B:\n" + m_b.Output();
    }
    int FaultHits() const
    {
        int hits = 0;
        const Json::Value rules =
            testsupport::ParseJson(m_cloud.Control("GET", "/localcloud/control/faults").body);
        for (const Json::Value& rule : rules["faults"])
            hits += rule["hits"].asInt();
        return hits;
    }

    CDevice m_a{m_dir, "a"};
    CDevice m_b{m_dir, "b"};
    std::set<std::string> m_written;
};

// Two files of the same size and time swap their names through a third (mv p tmp; mv q p; mv tmp q):
// the cloud, and the other device, end with each name holding what the user put there, and an edit of
// one of them on the other device later comes here as an edit, with nothing lost. (The other device
// follows the swap as two deletions and two downloads, and may queue one name's download twice: the
// second one, run after the user's edit, must not set that edit aside.)
TEST_F(ScenarioTest, TwoNamesSwappedThroughATemporaryNameEndSwappedEverywhere)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    Write(m_a, "p.txt", "content P");
    Write(m_a, "q.txt", "content Q");
    const auto when = std::filesystem::last_write_time(m_a.Sync("p.txt"));
    std::filesystem::last_write_time(m_a.Sync("q.txt"), when);
    ASSERT_TRUE(AwaitConverged()) << State();

    std::filesystem::rename(m_a.Sync("p.txt"), m_a.Sync("tmp"));
    std::filesystem::rename(m_a.Sync("q.txt"), m_a.Sync("p.txt"));
    std::filesystem::rename(m_a.Sync("tmp"), m_a.Sync("q.txt"));
    const DigestTree swapped = m_a.Tree();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Converged() && CloudDigests() == swapped; }, kConverge))
        << State();

    Write(m_b, "p.txt", "content Q, edited on device B");
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Converged() && ReadFile(m_a.Sync("p.txt")) == "content Q, edited on device B"; }, kConverge))
        << State();
    EXPECT_EQ(ReadFile(m_a.Sync("q.txt")), "content P");
    EXPECT_EQ(Lost(), "") << State();
}

// Names near the file system's limit of 255 bytes: a download's temporary name, and the conflict copy
// of a name edited on both devices, are longer than the name itself; each is cut in its stem and never
// in its extension, and both devices end with both versions.
TEST_F(ScenarioTest, NamesOf240And250BytesSyncAndKeepBothVersionsOfAConflict)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    const std::string name240 = std::string(236, 'l') + ".txt";
    const std::string name250 = std::string(246, 'm') + ".txt";
    Write(m_a, name240, "240: the first version");
    Write(m_a, name250, "250: the first version");
    ASSERT_TRUE(AwaitConverged()) << State();

    m_b.Stop();
    Write(m_a, name240, "240: edited on device A");
    Write(m_b, name240, "240: edited on device B while it was off");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return CloudDigests()[name240] == m_a.Tree()[name240]; }))
        << State();
    ASSERT_TRUE(m_b.Start(m_cloud.Account())) << m_b.Output();

    ASSERT_TRUE(testsupport::WaitUntil([&] { return Converged() && CloudDigests().size() == 3; }, kConverge))
        << State();
    EXPECT_EQ(Lost(), "") << State();
    for (const auto& [path, digest] : CloudDigests()) {
        EXPECT_LE(path.size(), 255u);
        EXPECT_TRUE(path.ends_with(".txt")) << path;
    }
}

// The service answers every folder and transfer request with HTTP 500 for a while; a folder and files
// made meanwhile reach the cloud and the other device once it answers again, without a restart.
TEST_F(ScenarioTest, AFolderAndFilesMadeDuringAnOutageArriveOnceItEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    Write(m_a, "before.txt", "made before the outage");
    ASSERT_TRUE(AwaitConverged()) << State();

    for (const char* path : {"/devapp/ICatalog", "/devapp/IUploadAndDownload"})
        ASSERT_TRUE(m_cloud.Fault({.path = path, .action = "status", .status = 500, .count = 0}));
    std::filesystem::create_directories(m_a.Sync("made in the outage"));
    Write(m_a, "made in the outage/inner.txt", "a file in a folder made during the outage");
    Write(m_a, "during.txt", "a file made during the outage");
    // Many more tries than a task has when each failure counts: the outage outlasts them.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return FaultHits() >= 12; })) << State();
    ASSERT_TRUE(m_a.Says("(15: ")) << "a failed try names the network";
    ASSERT_TRUE(m_cloud.ClearFaults());

    ASSERT_TRUE(AwaitConverged()) << State();
    EXPECT_EQ(CloudDigests().count("made in the outage/inner.txt"), 1u) << State();
    EXPECT_EQ(Lost(), "") << State();
}

// A name with a backslash is an ordinary name on both devices; a name with a TAB cannot come back from
// the cloud as a local name, so it is refused once with the reason and never tried again.
TEST_F(ScenarioTest, ABackslashSyncsAndATabIsRefusedOnceWithItsReason)
{
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    Write(m_a, "back\\slash.txt", "a backslash in the name");
    Write(m_a, "tab\there.txt", "a tab in the name");
    Write(m_a, "plain.txt", "a plain name");
    ASSERT_TRUE(AwaitConverged({"tab\there.txt"})) << State();
    EXPECT_EQ(CloudDigests().count("back\\slash.txt"), 1u);
    ASSERT_TRUE(m_a.Says("failed: upload tab\there.txt (20: 名称含有不允许的字符)")) << m_a.Output();

    // A change from the other device has A list the cloud and compare the folder again: the file with
    // the TAB is not tried again.
    Write(m_b, "later.txt", "written on device B afterwards");
    ASSERT_TRUE(AwaitConverged({"tab\there.txt"})) << State();
    ASSERT_TRUE(m_a.Says("done: download later.txt")) << m_a.Output();
    EXPECT_EQ(m_a.Count("tab\there.txt"), 1u) << m_a.Output();

    // Another program put a file with a TAB on the cloud: each device says once that it cannot take it.
    Json::Value put = Request();
    put["catalog_id"] = m_folderId;
    put["names"].append("cloud\ttab.txt");
    put["data"] = "a tab in a name made elsewhere";
    ASSERT_EQ(Control("/localcloud/control/contents", put)["result"].asInt(), 0);
    for (const CDevice* device : {&m_a, &m_b})
        ASSERT_TRUE(device->Says("failed: download cloud\ttab.txt (20: 名称含有不允许的字符)")) << device->Output();
    Write(m_b, "last.txt", "written on device B at the end");
    ASSERT_TRUE(m_a.Says("done: download last.txt")) << m_a.Output();
    EXPECT_EQ(m_a.Count("cloud\ttab.txt"), 1u) << m_a.Output();
    EXPECT_EQ(Lost(), "") << State();
}

// A failed try's line, and the engine's log, say why: a refusal of the server with its code, a request
// that got no answer.
TEST_F(ScenarioTest, AFailedTrysLineNamesItsReason)
{
    ASSERT_TRUE(m_a.Start(m_cloud.Account())) << m_a.Output();
    // Two requests: a question asked before the upload lock that fails is asked again under the lock,
    // and only that one's failure ends the try.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/IUploadAndDownload",
                               .root = "pcUploadFileRequest",
                               .action = "result",
                               .resultCode = 9999,
                               .count = 2}));
    Write(m_a, "refused.txt", "refused once by the server");
    ASSERT_TRUE(m_a.Says("failed: upload refused.txt (9999: 服务器拒绝了请求（错误码 9999）; tried again later)"))
        << m_a.Output();
    ASSERT_TRUE(m_a.Says("done: upload refused.txt")) << m_a.Output();

    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/IUploadAndDownload", .root = "pcUploadFileRequest", .action = "drop", .count = 2}));
    Write(m_a, "dropped.txt", "its request got no answer once");
    ASSERT_TRUE(m_a.Says("failed: upload dropped.txt (15: 网络连接失败或服务暂不可用; tried again later)"))
        << m_a.Output();
    ASSERT_TRUE(m_a.Says("done: upload dropped.txt")) << m_a.Output();
    EXPECT_NE(m_a.Logs().find("refused.txt (9999: 服务器拒绝了请求（错误码 9999）)"), std::string::npos);
}

} // namespace
