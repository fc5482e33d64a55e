// A fixture for tests that run the sync host against a local cloud as a person would: the cloud folder
// "Tansy sync" made beforehand, the host started as a child with its home below the test's folder
// (stopped with SIGTERM or killed), changes made on the cloud as another device would through the
// control routes, and both sides read whole: the cloud folder listed through the SDK with a session
// of the test's own, the local folder from the disk.
#pragma once

#include "sdk/KestrelSdk.h"
#include "support/ChildProcess.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace synchosttest {

inline constexpr auto kHostExit = std::chrono::seconds(60);
// Whole walks of the local folder tried while the host moves items away under them.
inline constexpr int kLocalWalks = 20;

struct CloudItem
{
    std::string id;
    std::string digest; // files only
    bool operator==(const CloudItem&) const = default;
};
// By path below the folder: "a/b.txt" for a file, "a/" for a folder.
using CloudTree = std::map<std::string, CloudItem>;
// By path below the folder: "a/b.txt" with its content, "a/" with "" for a folder.
using LocalTree = std::map<std::string, std::string>;

class HostCloudTest : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalCloudTest::SetUp());
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_dir.Path()).empty());
        // The demo password proves the account in the credential sign-in too, which names the push
        // addresses.
        Json::Value credential;
        credential["account"] = m_cloud.Account();
        credential["pintype"] = "9";
        credential["password"] = m_cloud.Password();
        ASSERT_EQ(Control("/localcloud/control/aas/credential", credential)["result"].asInt(), 0);
        testsupport::WriteFile(m_dir.File("pw"), m_cloud.Password() + "\n");
        std::filesystem::create_directories(m_dir.File("sdk"));
        ASSERT_TRUE(init(m_dir.File("sdk").c_str(), 0, m_dir.Path().c_str(), 0));
        ASSERT_EQ(SetTokenInfo(m_cloud.Account(), m_cloud.IssueToken(), "PC-TEST-1"), 0);

        Json::Value folder;
        folder["account"] = m_cloud.Account();
        folder["names"].append("Tansy sync");
        folder["type"] = 7;
        m_folderId = Control("/localcloud/control/catalogs", folder)["catalog_ids"][0].asString();
        ASSERT_FALSE(m_folderId.empty());
        std::filesystem::create_directories(Sync(""));
    }
    void TearDown() override
    {
        StopHost();
        if (HasFailure()) {
            const char* keep = std::getenv("TANSY_TEST_KEEP");
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            if (keep && *keep && test)
                KeepFolder(std::string(keep) + "/" + test->test_suite_name() + "." + test->name());
        }
        LocalCloudTest::TearDown();
    }
    // The test's folder (the host's home with the engine's logs and databases, the sync folder, the
    // host's output), copied to where for a look afterwards; nothing when where is empty.
    void KeepFolder(const std::string& where) const
    {
        if (where.empty())
            return;
        std::error_code ec;
        std::filesystem::create_directories(where, ec);
        std::filesystem::copy(
            m_dir.Path(), where,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
        std::printf("kept in %s%s\n", where.c_str(), ec ? (" (partly: " + ec.message() + ")").c_str() : "");
    }

    Json::Value Control(const std::string& path, const Json::Value& body) const
    {
        return testsupport::ParseJson(m_cloud.Control("POST", path, testsupport::JsonText(body)).body);
    }
    // A control route's body with the account filled in.
    Json::Value Request() const
    {
        Json::Value body;
        body["account"] = m_cloud.Account();
        return body;
    }

    void StartHost()
    {
        const std::string home = m_dir.File("home");
        ASSERT_TRUE(
            m_host.Start(SYNCHOST_BINARY,
                         {"--account", m_cloud.Account(), "--password-file", m_dir.File("pw"), "--sync",
                          Sync(""), "--config", m_dir.Path()},
                         {"XDG_DOCUMENTS_DIR=" + home + "/Documents", "XDG_CONFIG_HOME=" + home + "/config",
                          "XDG_DATA_HOME=" + home + "/share", "XDG_CACHE_HOME=" + home + "/cache"},
                         OutputFile(++m_runs)));
        ASSERT_TRUE(Says("running")) << Output();
    }
    void StopHost()
    {
        if (m_host.Pid() <= 0)
            return;
        m_host.Signal(SIGTERM);
        const auto status = m_host.WaitExit(kHostExit);
        EXPECT_TRUE(status.has_value() && *status == 0) << Output();
    }
    // SIGKILL: the host ends where it is, with nothing stopped or saved.
    void KillHost() { m_host.Kill9(); }
    // The lines of the host's latest run, and of all its runs.
    std::string Output() const { return testsupport::ReadFile(OutputFile(m_runs)); }
    std::string AllOutput() const
    {
        std::string all;
        for (int run = 1; run <= m_runs; ++run)
            all += "-- run " + std::to_string(run) + "\n" + testsupport::ReadFile(OutputFile(run));
        return all;
    }
    bool Says(const std::string& text) const
    {
        return testsupport::WaitUntil([&] { return Output().find(text) != std::string::npos; });
    }

    // Everything below a cloud folder (default: the sync folder), as the service lists it; one entry
    // "<listing failed>" when it cannot be listed, and a second item of a path listed as path + " twice".
    CloudTree Cloud(const std::string& folderId = {}, const std::string& prefix = {}) const
    {
        CloudTree tree;
        tagGetDiskParam page;
        page.MSISDN = m_cloud.Account();
        page.catalogID = folderId.empty() ? m_folderId : folderId;
        tagGetDiskRet ret;
        if (SyncLsAll(page, ret) != 0)
            return {{"<listing failed>", {}}};
        const auto add = [&tree](const std::string& path, const CloudItem& item) {
            tree[tree.count(path) ? path + " twice" : path] = item;
        };
        for (const tagCatalogInfo& folder : ret.catalogList) {
            add(prefix + folder.catalogName + "/", {folder.catalogID, ""});
            for (auto& [path, item] : Cloud(folder.catalogID, prefix + folder.catalogName + "/"))
                add(path, item);
        }
        for (const tagContentInfo& file : ret.contentList)
            add(prefix + file.contentName, {file.contentID, file.digest});
        return tree;
    }
    // Everything below the local folder, hidden items included. The host may move an item away while
    // this walks the tree, so nothing here asks the file system about a path a second time. A folder
    // that goes while the walk is about to enter it ends the walk with an error and the rest of the tree
    // unread: such a walk is done again, so a caller never takes a file it missed for one not there.
    LocalTree Local() const
    {
        const std::filesystem::path root = Sync("");
        LocalTree tree;
        for (int walk = 0; walk < kLocalWalks; ++walk) {
            tree.clear();
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                const std::string path = it->path().lexically_relative(root).string();
                std::error_code typeError;
                if (it->is_directory(typeError))
                    tree[path + "/"] = "";
                else
                    tree[path] = testsupport::ReadFile(it->path().string());
            }
            if (!ec)
                break;
        }
        return tree;
    }
    static std::string Paths(const CloudTree& tree)
    {
        std::string text;
        for (const auto& [path, item] : tree)
            text += path + " ";
        return text;
    }
    static std::string Paths(const LocalTree& tree)
    {
        std::string text;
        for (const auto& [path, content] : tree)
            text += path + " ";
        return text;
    }

    std::string Sync(const std::string& path) const { return m_dir.File("sync/" + path); }
    std::string Trash(const std::string& name) const { return m_dir.File("home/share/Trash/files/" + name); }

    testsupport::TempDir m_dir;
    testsupport::ChildProcess m_host;
    std::string m_folderId;

private:
    std::string OutputFile(int run) const { return m_dir.File("host-" + std::to_string(run) + ".out"); }

    int m_runs = 0;
};

} // namespace synchosttest
