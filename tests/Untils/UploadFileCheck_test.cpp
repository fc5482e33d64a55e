// The upload windows' checks of a local file: when another program's flock makes a file "in use" for
// the one-file window (no sharing) and for the multi-file window (other readers allowed), and which
// suffixes the upload filter leaves out of folders (whole entries, any case).
#include "Public/inc/Untils/UploadFileCheck.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TEST(UploadFileCheck, AFileIsInUseWhileAnotherHolderLocksItAgainstTheAccessAsked)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("doc.txt");
    testsupport::WriteFile(path, "text");
    struct
    {
        const char* name;
        int lock; // held by the other open file; 0: none
        bool exclusiveProbe;
        bool shared;
    } const cases[] = {
        {"no lock", 0, false, false},
        {"a reader's shared lock", LOCK_SH, true, false},
        {"a writer's exclusive lock", LOCK_EX, true, true},
    };
    for (const auto& c : cases) {
        const int holder = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        if (c.lock)
            ASSERT_EQ(::flock(holder, c.lock), 0);
        EXPECT_EQ(IsFileInUse(path, true), c.exclusiveProbe) << c.name;
        EXPECT_EQ(IsFileInUse(path, false), c.shared) << c.name;
        ::close(holder);
        EXPECT_FALSE(IsFileInUse(path, true)) << c.name << ": the probe keeps no lock";
    }
    EXPECT_TRUE(IsFileInUse(dir.File("missing.txt"), false)) << "a file that cannot be opened";
    uint64_t size = 1;
    EXPECT_FALSE(ReadUploadFileSize(dir.File("missing.txt"), size));
    EXPECT_FALSE(ReadUploadFileSize(dir.Path(), size)) << "a folder has no upload size";
}

TEST(UploadFileCheck, TheFilterLeavesOutSuffixesItListsAsWholeEntries)
{
    const std::string filter = ".tmp;.part|.~lock, .bak\t.swp";
    struct
    {
        const char* path;
        bool left;
    } const cases[] = {
        {"/d/a.tmp", true},        {"/d/a.part", true},   {"/d/b.~lock", true},
        {"/d/c.bak", true},        {"/d/d.swp", true},    // after blanks and tabs
        {"/d/a.t", false},                                // a part of a longer listed suffix is uploaded
        {"/d/a.mp", false},        {"/d/a.art", false},
        {"/d/x.TMP", false},       {"/d/y.Part", false},  // case as written
        {"/d/Makefile", false},                           // no dot, never left out
        {"/d/tmp", false},         {"/d.tmp/readme", false}, // the dot of a folder is not the name's
        {"/d/a.txt", false},       {"/d/archive.tmp.gz", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsForbidSuffix(c.path, filter), c.left) << c.path;
    EXPECT_FALSE(IsForbidSuffix("/d/a.tmp", "")) << "an empty filter";
    EXPECT_FALSE(IsForbidSuffix("/d/a.tmp", " ;| ")) << "a filter of separators only";
    EXPECT_FALSE(IsForbidSuffix("/d/a.tmp", "tmp")) << "an entry is a suffix with its dot";
}
