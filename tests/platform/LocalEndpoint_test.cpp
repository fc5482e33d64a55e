// Local endpoints: delivery to the first, every and a titled endpoint of a class in their order, many
// senders at once, receivers that died or hang, garbage requests, and peers of another user.
//
// Waits are deadlines: a send that should give up after its time-out is run on a thread and awaited
// well beyond that time-out, so a slow machine cannot fail a test; only a send that hangs does.
#include "platform/endpoint/EndpointClient.h"
#include "platform/endpoint/EndpointWire.h"
#include "platform/endpoint/LocalEndpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using plat::CopyData;
using plat::EndpointClient;
using plat::LocalEndpoint;
namespace ep = plat::endpoint;

namespace {

// Each test uses a class of its own, so endpoints left by one never meet another.
std::string ClassName()
{
    return std::string("EndpointTest_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A handler that answers dwData * 10 + the payload's size and remembers what it saw.
class Recorder
{
public:
    LocalEndpoint::Handler Handler()
    {
        return [this](const CopyData& msg) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_seen.push_back(msg);
            return static_cast<int>(msg.dwData * 10 + msg.bytes.size());
        };
    }
    std::vector<CopyData> Seen()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::vector<CopyData> m_seen;
};

// A socket bound in the class folder under a name that sorts before (newer than) every endpoint, and
// either closed at once (a receiver that died: the file stays behind) or listening but never accepting
// (a receiver that hangs).
class FakeReceiver
{
public:
    FakeReceiver(const std::string& className, bool listen)
    {
        const std::string folder = ep::ClassFolder(className);
        ep::MakeClassFolder(folder);
        m_path = folder + "/ffffffffffffffff-1-0.sock";
        m_fd = ep::ListenAt(folder, "ffffffffffffffff-1-0.sock");
        if (!listen && m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~FakeReceiver()
    {
        if (m_fd >= 0)
            close(m_fd);
        unlink(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Runs a send on a thread and waits for it well beyond its own time-out.
template <typename F> int WithinDeadline(F send, std::chrono::seconds deadline = std::chrono::seconds(20))
{
    auto done = std::async(std::launch::async, send);
    if (done.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "the send did not give up by its deadline";
        done.wait();
    }
    return done.get();
}

} // namespace

TEST(LocalEndpoint, SixteenSendersAllGetTheirReplies)
{
    Recorder recorder;
    LocalEndpoint receiver;
    ASSERT_EQ(receiver.Open(ClassName(), "", recorder.Handler()), 0);

    constexpr int kSenders = 16;
    std::vector<std::thread> senders;
    std::vector<int> results(kSenders, -1), replies(kSenders, -1);
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([&, i] {
            const CopyData msg{static_cast<uint64_t>(i), static_cast<uint64_t>(1000 + i),
                               std::string(i, 'x')};
            results[i] = EndpointClient::SendToFirst(ClassName(), msg, &replies[i], 10000);
        });
    }
    for (auto& t : senders)
        t.join();
    for (int i = 0; i < kSenders; ++i) {
        EXPECT_EQ(results[i], 0) << "sender " << i;
        EXPECT_EQ(replies[i], i * 10 + i) << "sender " << i;
    }
    const auto seen = recorder.Seen();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kSenders));
    for (const CopyData& msg : seen)
        EXPECT_EQ(msg.wParam, 1000 + msg.dwData);
}

TEST(LocalEndpoint, FirstEveryAndTitleFollowTheOrderNewestFirst)
{
    Recorder a, b, c;
    LocalEndpoint ea, eb, ec;
    ASSERT_EQ(ea.Open(ClassName(), "Alpha", a.Handler()), 0);
    ASSERT_EQ(eb.Open(ClassName(), "Beta", b.Handler()), 0);
    ASSERT_EQ(ec.Open(ClassName(), "登录", c.Handler()), 0);

    int reply = -1;
    EXPECT_EQ(EndpointClient::SendToFirst(ClassName(), {1, 0, "abc"}, &reply), 0);
    EXPECT_EQ(reply, 13);
    EXPECT_EQ(c.Seen().size(), 1u);

    std::vector<int> replies;
    EXPECT_EQ(EndpointClient::SendToEach(ClassName(), {2, 0, ""}, &replies), 0);
    EXPECT_EQ(replies, (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(a.Seen().size(), 1u);

    EXPECT_EQ(EndpointClient::SendToTitle(ClassName(), "beta", {3, 0, "x"}, &reply), 0);
    EXPECT_EQ(reply, 31);
    EXPECT_EQ(b.Seen().size(), 2u);
    EXPECT_EQ(EndpointClient::SendToTitle(ClassName(), "Gamma", {4, 0, ""}, &reply), ENOENT);
    EXPECT_EQ(EndpointClient::SendToTitle("NoSuchClass", "Alpha", {4, 0, ""}, &reply), ENOENT);

    // A probe finds a window without its handler hearing of it; a changed title is found at once.
    EXPECT_TRUE(EndpointClient::Exists(ClassName(), "登录"));
    EXPECT_FALSE(EndpointClient::Exists(ClassName(), "Gamma"));
    ea.SetTitle("Gamma");
    EXPECT_TRUE(EndpointClient::Exists(ClassName(), "Gamma"));
    EXPECT_EQ(a.Seen().size(), 1u);
    EXPECT_EQ(c.Seen().size(), 2u);

    // Closing removes the endpoint; the next one in order takes its place.
    ec.Close();
    EXPECT_FALSE(EndpointClient::Exists(ClassName(), "登录"));
    EXPECT_EQ(EndpointClient::SendToFirst(ClassName(), {5, 0, ""}, &reply), 0);
    EXPECT_EQ(b.Seen().size(), 3u);
}

TEST(LocalEndpoint, PayloadArrivesByteForByte)
{
    Recorder recorder;
    LocalEndpoint receiver;
    ASSERT_EQ(receiver.Open(ClassName(), "", recorder.Handler()), 0);
    std::string payload(3 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7);
    const CopyData msg{0xFFFFFFFFFFFFFFFFull, 0x123456789ull, payload};
    EXPECT_EQ(EndpointClient::SendToFirst(ClassName(), msg, nullptr, 10000), 0);
    const auto seen = recorder.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].dwData, msg.dwData);
    EXPECT_EQ(seen[0].wParam, msg.wParam);
    EXPECT_TRUE(seen[0].bytes == payload);
}

TEST(LocalEndpoint, ReceiverThatDiedIsSkippedAndItsFileRemoved)
{
    FakeReceiver dead(ClassName(), false);
    ASSERT_TRUE(Exists(dead.Path()));
    EXPECT_EQ(WithinDeadline([] { return EndpointClient::SendToFirst(ClassName(), {1, 0, ""}); }), ENOENT);
    EXPECT_FALSE(Exists(dead.Path()));

    FakeReceiver deadAgain(ClassName(), false);
    Recorder recorder;
    LocalEndpoint live;
    ASSERT_EQ(live.Open(ClassName(), "", recorder.Handler()), 0);
    int reply = -1;
    EXPECT_EQ(WithinDeadline([&] {
                  return EndpointClient::SendToFirst(ClassName(), {7, 0, ""}, &reply);
              }),
              0);
    EXPECT_EQ(reply, 70);
    EXPECT_FALSE(Exists(deadAgain.Path()));
}

TEST(LocalEndpoint, ReceiverThatHangsCostsItsTimeOutAndNoMore)
{
    FakeReceiver hung(ClassName(), true);
    EXPECT_EQ(WithinDeadline([] {
                  return EndpointClient::SendToFirst(ClassName(), {1, 0, "x"}, nullptr, 200);
              }),
              ETIMEDOUT);
    EXPECT_TRUE(Exists(hung.Path())) << "a receiver that is there is not removed";

    // The others of the class are still reached, each in its turn.
    Recorder recorder;
    LocalEndpoint live;
    ASSERT_EQ(live.Open(ClassName(), "Live", recorder.Handler()), 0);
    std::vector<int> replies;
    EXPECT_EQ(WithinDeadline([&] {
                  return EndpointClient::SendToEach(ClassName(), {3, 0, ""}, &replies, 200);
              }),
              0);
    EXPECT_EQ(replies, std::vector<int>{30});
    int reply = -1;
    EXPECT_EQ(WithinDeadline([&] {
                  return EndpointClient::SendToTitle(ClassName(), "Live", {4, 0, ""}, &reply, 200);
              }),
              0);
    EXPECT_EQ(reply, 40);
}

TEST(LocalEndpoint, GarbageIsAnsweredAsSuchAndServingGoesOn)
{
    Recorder recorder;
    LocalEndpoint receiver;
    ASSERT_EQ(receiver.Open(ClassName(), "", recorder.Handler()), 0);
    const std::string folder = ep::ClassFolder(ClassName());
    const auto names = ep::EndpointNames(folder);
    ASSERT_EQ(names.size(), 1u);

    struct Case
    {
        const char* what;
        std::string frame;
    };
    ep::RequestHead huge{ep::kRequestMagic, 1, 0, 0, 0, static_cast<uint32_t>(ep::kMaxData + 1)};
    ep::RequestHead unknownKind{ep::kRequestMagic, 9, 0, 0, 0, 0};
    const Case cases[] = {
        {"wrong magic", std::string(sizeof(ep::RequestHead), 'z')},
        {"payload over the bound", std::string(reinterpret_cast<const char*>(&huge), sizeof(huge))},
        {"unknown kind", std::string(reinterpret_cast<const char*>(&unknownKind), sizeof(unknownKind))},
    };
    for (const Case& c : cases) {
        const auto deadline = ep::Clock::now() + std::chrono::seconds(10);
        const int fd = ep::ConnectTo(folder, names[0], deadline);
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(ep::SendAll(fd, c.frame, deadline), 0) << c.what;
        ep::ReplyFrame reply{};
        ASSERT_EQ(ep::ReadExact(fd, &reply, sizeof(reply), deadline), 0) << c.what;
        close(fd);
        EXPECT_EQ(reply.status, static_cast<int32_t>(ep::ReplyStatus::BadRequest)) << c.what;
    }
    EXPECT_TRUE(recorder.Seen().empty());
    int reply = -1;
    EXPECT_EQ(EndpointClient::SendToFirst(ClassName(), {2, 0, "ab"}, &reply), 0);
    EXPECT_EQ(reply, 22);
}

// A peer of another user id is refused before its request is read. As root, a forked child takes
// another uid and talks to the endpoint itself (through a descriptor of the class folder opened before,
// as the folder's mode keeps other users out by path); elsewhere the endpoint is told to serve another
// user id, which makes this process the foreign peer.
TEST(LocalEndpoint, PeerOfAnotherUserIsRefused)
{
    Recorder recorder;
    LocalEndpoint receiver;
    if (geteuid() != 0)
        receiver.SetPeerUid(geteuid() + 1);
    ASSERT_EQ(receiver.Open(ClassName(), "", recorder.Handler()), 0);

    if (geteuid() != 0) {
        EXPECT_EQ(EndpointClient::SendToFirst(ClassName(), {1, 0, "secret"}), EACCES);
        EXPECT_TRUE(recorder.Seen().empty());
        return;
    }

    const std::string folder = ep::ClassFolder(ClassName());
    const auto names = ep::EndpointNames(folder);
    ASSERT_EQ(names.size(), 1u);
    ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(chmod((folder + "/" + names[0]).c_str(), 0777), 0);
    const int dirFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "/proc/self/fd/%d/%s", dirFd, names[0].c_str());
    const std::string request = ep::EncodeRequest(ep::RequestKind::Message, {1, 0, "secret"}, "");

    // The child uses system calls only: it was forked from a process with threads.
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
            _exit(101);
        (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ep::ReplyFrame reply{};
        if (recv(fd, &reply, sizeof(reply), MSG_WAITALL) != static_cast<ssize_t>(sizeof(reply)))
            _exit(102);
        _exit(reply.magic == ep::kReplyMagic ? reply.status : 103);
    }
    ASSERT_GT(child, 0);
    close(dirFd);
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the child did not end by its deadline";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(ep::ReplyStatus::Refused));
    EXPECT_TRUE(recorder.Seen().empty());

    // The same request from our own user is served.
    EXPECT_EQ(EndpointClient::SendToFirst(ClassName(), {1, 0, "secret"}), 0);
    EXPECT_EQ(recorder.Seen().size(), 1u);
}
