// The local view's copy, move and delete without a window: the copy hooks asked for folders only, a copy
// into its own folder named "<name> - 副本", and the cases that must do nothing (a folder into itself,
// a clash with an item already there, a move to where the item is, a missing source).
#include "host/CopyHooks.h"
#include "host/LocalFileOps.h"
#include "host/ShellExtensions.h"
#include "module/HostTestProbe.h"
#include "vdrive/support/ShellStore.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

// Prepares the same small tree for each test: folder with one file inside, note.txt beside it and
// an empty target, with the probe's copy hook registered for Directory. Each test builds
// CCopyHooks after this, so that the hook is found, and hands it to CLocalFileOps; the tests then
// check both the counts in SFileOpResult and what is really on disk.
class LocalFileOpsTest : public vdrivetest::ShellStore
{
protected:
    void SetUp() override
    {
        ShellStore::SetUp();
        RegisterModule(HOST_TEST_MODULE);
        AddShellExt("Directory", CShellExtensions::kCopyHook, kClsidCopyHook);
        fs::create_directory(m_dir.File("folder"));
        testsupport::WriteFile(m_dir.File("folder/in.txt"), "in");
        testsupport::WriteFile(m_dir.File("note.txt"), "note");
        fs::create_directory(m_dir.File("target"));
    }

    testsupport::TempDir m_dir;
};

TEST_F(LocalFileOpsTest, CopyIntoItsOwnFolderMakesNumberedCopies)
{
    CCopyHooks hooks;
    ASSERT_EQ(hooks.Count(), 1u) << "registered under its class id as the key name";
    CLocalFileOps ops(nullptr, hooks);
    // The first round gets the plain suffix and the second, finding that name taken, gets (2).
    // Each round counts two items done: the given sources are counted, not the file inside folder.
    for (int round = 0; round < 2; ++round) {
        const SFileOpResult result = ops.Copy({m_dir.File("folder"), m_dir.File("note.txt")}, m_dir.Path());
        EXPECT_EQ(result.done, 2);
        EXPECT_TRUE(result.failed.empty());
    }
    EXPECT_TRUE(fs::exists(m_dir.File("folder - 副本/in.txt")));
    EXPECT_TRUE(fs::exists(m_dir.File("folder - 副本 (2)/in.txt")));
    EXPECT_TRUE(fs::exists(m_dir.File("note - 副本.txt")));
    EXPECT_TRUE(fs::exists(m_dir.File("note - 副本 (2).txt")));

    // Links inside a copied folder stay links, also one that points outside it.
    fs::create_directory_symlink(m_dir.File("target"), m_dir.File("folder/outside"));
    ASSERT_EQ(ops.Copy({m_dir.File("folder")}, m_dir.File("target")).done, 1);
    // is_symlink looks at the link itself, so a copy of the directory it points to would fail
    // here.
    EXPECT_TRUE(fs::is_symlink(m_dir.File("target/folder/outside")));
}

TEST_F(LocalFileOpsTest, WhatCannotBeDoneIsReportedAndLeavesEverythingAsItWas)
{
    CCopyHooks hooks;
    CLocalFileOps ops(nullptr, hooks);
    // The different content is what tells an untouched target from an overwritten one at the end.
    testsupport::WriteFile(m_dir.File("target/note.txt"), "other");
    struct Case
    {
        const char* what;
        std::function<SFileOpResult()> run;
    };
    // The cases share one tree and run in order, so each relies on the ones before it having
    // changed nothing. A copy into the item's own folder is allowed, under a new name, but a move
    // there counts as failed.
    const Case cases[] = {
        {"a folder into itself", [&] { return ops.Copy({m_dir.File("folder")}, m_dir.File("folder")); }},
        {"a folder moved below itself", [&] { return ops.Move({m_dir.File("folder")}, m_dir.File("folder")); }},
        {"a clash in another folder", [&] { return ops.Copy({m_dir.File("note.txt")}, m_dir.File("target")); }},
        {"a move onto a clash", [&] { return ops.Move({m_dir.File("note.txt")}, m_dir.File("target")); }},
        {"a move to where it is", [&] { return ops.Move({m_dir.File("note.txt")}, m_dir.Path()); }},
        {"a missing source", [&] { return ops.Copy({m_dir.File("gone")}, m_dir.File("target")); }},
        {"a missing item deleted", [&] { return ops.Delete({m_dir.File("gone")}); }},
    };
    for (const Case& c : cases) {
        const SFileOpResult result = c.run();
        EXPECT_EQ(result.done, 0) << c.what;
        EXPECT_EQ(result.failed.size(), 1u) << c.what;
    }
    std::ifstream other(m_dir.File("target/note.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "other");
    EXPECT_TRUE(fs::exists(m_dir.File("note.txt")));
    EXPECT_TRUE(fs::exists(m_dir.File("folder/in.txt")));
    EXPECT_FALSE(fs::exists(m_dir.File("folder/folder")));
}

TEST_F(LocalFileOpsTest, TheHooksNoSkipsAFolderAndItsCancelStopsTheRest)
{
    fs::create_directory(m_dir.File("keep"));
    fs::create_directory(m_dir.File("stop"));
    CCopyHooks hooks;
    CLocalFileOps ops(nullptr, hooks);
    // The hook answers by the start of the name: keep gets IDNO and is skipped, while folder gets
    // IDYES and is still moved.
    SFileOpResult result = ops.Move({m_dir.File("keep"), m_dir.File("folder")}, m_dir.File("target"));
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_TRUE(fs::exists(m_dir.File("keep")));
    EXPECT_TRUE(fs::exists(m_dir.File("target/folder/in.txt")));
    // stop comes first in the list, so its IDCANCEL must also keep note.txt from being copied,
    // although nothing in target clashes with it.
    result = ops.Copy({m_dir.File("stop"), m_dir.File("note.txt")}, m_dir.File("target"));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.done, 0);
    EXPECT_FALSE(fs::exists(m_dir.File("target/note.txt")));
}

} // namespace
