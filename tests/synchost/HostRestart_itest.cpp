// The sync host killed outright (SIGKILL: no stop, no commit, transfers cut) in the middle of a first
// upload of 200 files, then started again: the upload completes with every file once on the cloud
// with its content, nothing lost or doubled on either side, and no temporary item left behind.
#include "synchost/HostCloud.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using synchosttest::CloudTree;
using synchosttest::HostCloudTest;

constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 50;

class HostRestartTest : public HostCloudTest
{
};

TEST_F(HostRestartTest, AHostKilledInTheMiddleOfAnUploadCompletesItOnceAfterARestart)
{
    // 200 files of distinct content in four folders, made before the host first sees the folder.
    std::map<std::string, std::string> files; // path -> content
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string name = std::string(1, static_cast<char>('a' + folder));
        std::filesystem::create_directories(Sync(name));
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const std::string path = name + "/f" + std::to_string(i) + ".bin";
            files[path] = testsupport::RandomBytes(16 * 1024 + i * 97, folder * 1000 + i);
            testsupport::WriteFile(Sync(path), files[path]);
        }
    }
    const synchosttest::LocalTree before = Local();

    // Each upload's bytes arrive, and the answer waits: the kill finds uploads the cloud completes
    // while the host never hears of them, besides the ones it has not started.
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/storage/uploadFileServlet", .action = "delay", .ms = 300, .count = 0}));
    ASSERT_NO_FATAL_FAILURE(StartHost());
    const auto filesOnCloud = [&] {
        int count = 0;
        for (const auto& [path, item] : Cloud())
            count += path.back() != '/';
        return count;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return filesOnCloud() >= 30; })) << Output();
    KillHost();
    const int uploadedBeforeKill = filesOnCloud();
    EXPECT_LT(uploadedBeforeKill, kFolders * kFilesPerFolder) << "the kill came after the upload";
    ASSERT_TRUE(m_cloud.ClearFaults());

    ASSERT_NO_FATAL_FAILURE(StartHost());
    CloudTree expected;
    for (int folder = 0; folder < kFolders; ++folder)
        expected[std::string(1, static_cast<char>('a' + folder)) + "/"] = {};
    for (const auto& [path, content] : files)
        expected[path] = {"", testsupport::Md5OfFile(Sync(path))};
    const auto withoutIds = [](CloudTree tree) {
        for (auto& [path, item] : tree)
            item.id.clear();
        return tree;
    };
    CloudTree cloud;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return withoutIds(cloud = Cloud()) == expected; },
                                       std::chrono::seconds(120)))
        << "on the cloud: " << Paths(cloud) << "\n"
        << AllOutput();
    // Nothing changed, added or left behind locally (no temporary file, no conflict copy).
    EXPECT_EQ(Local(), before) << Paths(Local());
    StopHost();
}

} // namespace
