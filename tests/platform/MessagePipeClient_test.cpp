// The message pipe's client end meeting servers it must not hang on or talk to: a server of another user
// is refused before anything is sent, and a server whose listen queue stays full costs the connect its
// time-out and no more; neither leaves a descriptor open.
#include "platform/endpoint/MessagePipe.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

TEST(MessagePipeClientTest, AServerOfAnotherUserIsRefusedAndOursIsTalkedTo)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("pipe");
    const int server = plat::ListenMessagePipe(path, 4);
    ASSERT_GE(server, 0);
    const size_t before = OpenDescriptors();
    {
        plat::MessagePipeClient client;
        client.SetPeerUid(geteuid() + 1);
        EXPECT_EQ(client.Connect(path), EACCES);
        EXPECT_FALSE(client.IsOpen());
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // (The refused client's connection waits first in the queue, closed.)
    const int refused = accept(server, nullptr, nullptr);
    ASSERT_GE(refused, 0);
    close(refused);
    plat::MessagePipeClient client;
    ASSERT_EQ(client.Connect(path), 0);
    const int peer = accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(send(peer, "abcd", 4, 0), 4);
    std::string reply;
    EXPECT_EQ(client.Transact("q", reply, 10000, 5), 0) << "the connection blocks for its answer again";
    EXPECT_EQ(reply, "abcd");
    close(peer);
    close(server);
}

TEST(MessagePipeClientTest, AFullListenQueueCostsTheConnectItsTimeOut)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("pipe");
    const int server = plat::ListenMessagePipe(path, 1);
    ASSERT_GE(server, 0);
    // Connections the server never takes, until the queue refuses more.
    std::vector<int> waiting;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_LT(waiting.size(), 64u) << "the queue filled";
    const size_t before = OpenDescriptors();
    plat::MessagePipeClient client;
    EXPECT_EQ(client.Connect(path, 50), ETIMEDOUT);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(OpenDescriptors(), before);
    // A place frees: the next connect gets in.
    const int taken = accept(server, nullptr, nullptr);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(client.Connect(path, 50), 0);
    close(taken);
    for (int fd : waiting)
        close(fd);
    close(server);
}
