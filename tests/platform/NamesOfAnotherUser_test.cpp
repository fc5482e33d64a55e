// Names a user's processes share (shared-memory blocks, named events), against another local user who
// makes objects under every name of them it can foresee first: the block names of /dev/shm that the
// layers used to take, and the files of the user's runtime folder. The user's blocks and events are
// made and work all the same, and the other user's objects are neither opened nor written. Needs root
// to act as the other user (skipped otherwise).
#include "platform/core/Folders.h"
#include "platform/core/NamedEvent.h"
#include "platform/core/SharedMemory.h"
#include "support/OtherUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every place a squatter could put an object named name before the user: the former machine-wide name
// and the user's own file of it.
std::vector<std::string> Squats(const std::string& name)
{
    return {"/dev/shm/tansy." + std::to_string(geteuid()) + "." + name, plat::SharedMemory::ObjectName(name)};
}

// As the other user: makes an object of one byte at each place it can; the number it made.
int Squat(const std::vector<std::string>& paths)
{
    return testsupport::RunAsOtherUser([&paths] {
        int made = 0;
        for (const std::string& path : paths) {
            const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                continue;
            if (write(fd, "x", 1) == 1)
                ++made;
            close(fd);
        }
        return made;
    });
}

class NamesOfAnotherUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = testsupport::OtherUserSkipReason(); !why.empty())
            GTEST_SKIP() << why;
    }
    void TearDown() override
    {
        // Only what the other user made: a name of /dev/shm may be another process's of this user.
        for (const std::string& path : m_squatted) {
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0 && st.st_uid == testsupport::kOtherUid)
                unlink(path.c_str());
        }
    }

    // Squats every place of name; true when the other user made nothing in the user's runtime folder.
    bool SquatAll(const std::string& name)
    {
        const std::vector<std::string> paths = Squats(name);
        m_squatted.push_back(paths[0]);
        if (Squat(paths) < 0)
            return false;
        struct stat st {};
        return lstat(paths[1].c_str(), &st) != 0;
    }

    std::vector<std::string> m_squatted;
};

TEST_F(NamesOfAnotherUser, BlocksAndEventsAreMadeWhereverTheOtherUserWasFirst)
{
    const std::string block = "squat-test-block." + std::to_string(getpid());
    const std::string event = "squat-test-event." + std::to_string(getpid());
    plat::SharedMemory::Unlink(block);
    plat::NamedEvent::Unlink(event);
    ASSERT_TRUE(SquatAll(block)) << "the other user made a file in the user's runtime folder";
    ASSERT_TRUE(SquatAll(event));
    struct stat st {};
    ASSERT_EQ(stat(Squats(event)[0].c_str(), &st), 0) << "the former machine-wide name stands taken";
    ASSERT_EQ(st.st_uid, testsupport::kOtherUid);

    plat::SharedMemory memory;
    ASSERT_TRUE(memory.Create(block, 4096));
    EXPECT_TRUE(memory.CreatedNew());
    std::memcpy(memory.Data(), "mine", 5);
    plat::SharedMemory again;
    ASSERT_TRUE(again.Open(block));
    EXPECT_STREQ(static_cast<const char*>(again.Data()), "mine");

    plat::NamedEvent overlay;
    ASSERT_TRUE(overlay.Create(event, false));
    plat::NamedEvent waiter;
    ASSERT_TRUE(waiter.Open(event));
    overlay.Set();
    EXPECT_TRUE(waiter.Wait(10000));

    // The other user's objects are as it left them: one byte, untouched.
    ASSERT_EQ(stat(Squats(event)[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1);
    plat::SharedMemory::Unlink(block);
    plat::NamedEvent::Unlink(event);
}

TEST_F(NamesOfAnotherUser, TheRuntimeFolderIsTheUsersAlone)
{
    const std::string dir = plat::Folders::RuntimeDir();
    struct stat st {};
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u) << dir;
    const std::string file = plat::SharedMemory::ObjectName("x");
    const std::string shm = file.substr(0, file.rfind('/'));
    ASSERT_EQ(lstat(shm.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u) << shm;
}

} // namespace
