// The transfer record: opening the local file per direction, the end event, and closing the file.
#include "inc/http/TaskInfo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(TaskInfoTest, UploadOfAMissingFileEndsAtOnce)
{
    testsupport::TempDir dir;
    tagTaskInfo task(dir.File("missing.bin"), 0, 1, 0);
    EXPECT_EQ(task.hFile, tagTaskInfo::kInvalidFile);
    EXPECT_EQ(task.GetTaskState(), STATUS_FAILED);
    EXPECT_TRUE(task.WaitTaskEvent(0)); // signalled, and reset by the wait
    EXPECT_FALSE(task.WaitTaskEvent(0));
}

TEST(TaskInfoTest, DownloadCreatesTheFileAndKeepsAnExistingOne)
{
    testsupport::TempDir dir;
    {
        tagTaskInfo task(dir.File("new.bin"), 0, 0, 0);
        EXPECT_NE(task.hFile, tagTaskInfo::kInvalidFile);
        EXPECT_EQ(task.GetTaskState(), 0u);
        EXPECT_FALSE(task.WaitTaskEvent(0));
    }
    struct stat st
    {
    };
    EXPECT_EQ(stat(dir.File("new.bin").c_str(), &st), 0);

    testsupport::WriteFile(dir.File("old.bin"), "kept content");
    {
        tagTaskInfo task(dir.File("old.bin"), 0, 0, 0);
        EXPECT_NE(task.hFile, tagTaskInfo::kInvalidFile);
    }
    EXPECT_EQ(testsupport::ReadFile(dir.File("old.bin")), "kept content");
}

TEST(TaskInfoTest, SetStatusReplacesTheWordAndClosesTheFile)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("up.bin"), "x");
    tagTaskInfo task(dir.File("up.bin"), 0, 1, 0);
    ASSERT_NE(task.hFile, tagTaskInfo::kInvalidFile);
    task.SetStatus(STATUS_SUCC);
    task.SetStatus(STATUS_FAILED);
    EXPECT_EQ(task.GetTaskState(), STATUS_FAILED);
    EXPECT_EQ(task.hFile, tagTaskInfo::kInvalidFile);
    EXPECT_TRUE(task.CloseFile()); // a second close changes nothing
    EXPECT_EQ(task.hFile, tagTaskInfo::kInvalidFile);
}

TEST(TaskInfoTest, NotifyWakesAWaiter)
{
    testsupport::TempDir dir;
    tagTaskInfo task(dir.File("n.bin"), 0, 0, 0);
    task.Notify();
    EXPECT_TRUE(task.CanDelete());
}

} // namespace
