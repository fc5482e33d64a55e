// The overlay-state pipe server as the overlay handlers meet it: clients on SOCK_SEQPACKET connections
// ask for paths of a sync folder on disk and get 4-byte states from the cache of the engine's rows; a
// request too long for the buffer gets 5 and the connection goes on; a peer of another user is refused;
// 63 clients are served at once and a further one is served when one leaves; a burst of item changes
// rebuilds the cache (rows the engine dropped go with it) and refreshes the views once.
#include "app/OverlayPipeServer.h"

#include "support/OverlayTree.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "platform/endpoint/MessagePipe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using apptest::FakeUIDatabase;
using apptest::OverlayTree;
using apptest::Utf16Bytes;
using testsupport::WaitUntil;

namespace {

constexpr int kReplyWaitMs = 30000;

// The reply's state, or -1 (with the transaction's error) when there was none of 4 bytes.
int Ask(plat::MessagePipeClient& client, const std::string& request, int* error = nullptr)
{
    std::string reply;
    const int rc = client.Transact(request, reply, kReplyWaitMs);
    if (error)
        *error = rc;
    if (rc != 0 || reply.size() != 4)
        return -1;
    // The state is little-endian: bytes 04 00 00 00 give 4. Each byte is made unsigned first,
    // since a negative char would spread its sign over the higher bits.
    return static_cast<int>(static_cast<uint8_t>(reply[0]) | static_cast<uint8_t>(reply[1]) << 8 |
                            static_cast<uint8_t>(reply[2]) << 16 | static_cast<uint8_t>(reply[3]) << 24);
}

// Member order matters: dir comes before tree and settings, which take paths from it, and server
// comes last, so it is destroyed first, while the members its hooks reach through this still
// exist.
class OverlayPipeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // docs and its one file start out synced (2). The server is not started here, so a test
        // can add rows or change settings first.
        synced = tree.File("docs/synced.txt");
        tree.Row(tree.Folder("docs"), 2);
        tree.Row(synced, 2);
        tree.Publish(db);
    }
    void TearDown() override
    {
        if (server)
            server->Stop();
        plat::NamedEvent::Unlink(settings.changeEvent);
    }

    COverlayPipeServer::Settings MakeSettings()
    {
        COverlayPipeServer::Settings s;
        s.path = dir.File("pipe");
        // The process id keeps test processes running side by side from sharing an event.
        s.changeEvent = "TansyShellEx_Event.test." + std::to_string(getpid());
        // An hour keeps the periodic rebuild out of the tests, so that a changed answer comes from
        // the event.
        s.cacheRefresh = std::chrono::hours(1);
        return s;
    }

    // Takes the settings as they are now, so changes to them must come before the call. A second
    // call replaces the server. The ASSERT leaves only this function; the test itself runs on
    // after a failed start.
    void StartServer()
    {
        COverlayPipeServer::Hooks hooks;
        hooks.database = [this]() -> IDatabase* { return &db; };
        hooks.isFiltered = [](const std::string&) { return false; };
        hooks.syncPaths = [this] { return std::vector<std::string>{tree.Root()}; };
        // Runs outside the test thread, which meanwhile polls the counter; hence the atomic.
        hooks.refreshViews = [this] { ++refreshes; };
        server = std::make_unique<COverlayPipeServer>(std::move(hooks), settings);
        ASSERT_EQ(server->Start(), 0);
    }

    testsupport::TempDir dir;
    OverlayTree tree{dir.Path() + "/Sync"};
    FakeUIDatabase db;
    std::string synced;
    COverlayPipeServer::Settings settings = MakeSettings();
    std::atomic<int> refreshes{0};
    std::unique_ptr<COverlayPipeServer> server;
};

} // namespace

TEST_F(OverlayPipeServerTest, AnswersEachRequestOfAConnectionWithTheStateOfItsPath)
{
    tree.Row(tree.File("docs/busy.txt"), 1);
    tree.Publish(db);
    StartServer();
    struct stat st;
    ASSERT_EQ(stat(server->Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));

    plat::MessagePipeClient client;
    ASSERT_EQ(client.Connect(server->Path()), 0);
    // docs has its own row at 2, but busy.txt below it is at 1, and syncing wins.
    EXPECT_EQ(Ask(client, Utf16Bytes(tree.Root() + "/docs")), 1);
    EXPECT_EQ(Ask(client, Utf16Bytes(synced)), 2);
    // File creates the item without a row, so it exists but is unrecorded: 4, or 3 when it lies
    // too deep, as in the next line.
    EXPECT_EQ(Ask(client, Utf16Bytes(tree.File("docs/new.txt"))), 4);
    EXPECT_EQ(Ask(client, Utf16Bytes(tree.File("1/2/3/4/5/6/7/8/9/ten.txt"))), 3);
    EXPECT_EQ(Ask(client, Utf16Bytes(tree.Root() + "/missing")), 5);
    EXPECT_EQ(Ask(client, std::string()), 5) << "an empty request";
}

TEST_F(OverlayPipeServerTest, ARequestTooLongForTheBufferGetsNoneAndTheConnectionGoesOn)
{
    StartServer();
    plat::MessagePipeClient client;
    ASSERT_EQ(client.Connect(server->Path()), 0);
    // 260 characters: exactly the buffer, no room for the terminator a path needs.
    const std::string longName(255 - tree.Root().size(), 'n');
    // Root, slash, 255 minus the root's length, and .txt add up to 260 characters, or 520 bytes at
    // two each.
    const std::string at520 = Utf16Bytes(tree.File(longName + ".txt").substr(0, 260));
    ASSERT_EQ(at520.size(), 520u);
    EXPECT_EQ(Ask(client, at520), 5);
    EXPECT_EQ(Ask(client, std::string(4000, 'a')), 5);
    EXPECT_EQ(Ask(client, Utf16Bytes(synced)), 2) << "the rest of the long request must not be read as one";
    plat::MessagePipeClient second;
    ASSERT_EQ(second.Connect(server->Path()), 0);
    EXPECT_EQ(Ask(second, Utf16Bytes(synced)), 2);
}

TEST_F(OverlayPipeServerTest, APeerOfAnotherUserIsRefused)
{
    settings.peerUid = geteuid() + 1;
    StartServer();
    plat::MessagePipeClient client;
    // Connecting succeeds even so; the refusal shows only in the transaction, as a reset.
    ASSERT_EQ(client.Connect(server->Path()), 0);
    int error = 0;
    EXPECT_EQ(Ask(client, Utf16Bytes(synced), &error), -1);
    EXPECT_EQ(error, ECONNRESET);
}

TEST_F(OverlayPipeServerTest, SixtyThreeClientsAreServedAtOnceAndAFurtherOneWhenOneLeaves)
{
    StartServer();
    std::vector<std::unique_ptr<plat::MessagePipeClient>> clients;
    for (size_t i = 0; i < COverlayPipeServer::kMaxClients; ++i) {
        clients.push_back(std::make_unique<plat::MessagePipeClient>());
        ASSERT_EQ(clients.back()->Connect(server->Path()), 0);
        // A reply proves that this client has left the listen queue and holds a place before the
        // next one connects.
        ASSERT_EQ(Ask(*clients.back(), Utf16Bytes(synced)), 2) << i;
    }
    plat::MessagePipeClient late;
    ASSERT_EQ(late.Connect(server->Path()), 0) << "waits in the listen queue";
    // Ask blocks until a place is free, so it needs a thread of its own; this thread leaves late
    // alone until the join.
    std::thread asker([&] { EXPECT_EQ(Ask(late, Utf16Bytes(synced)), 2); });
    // The server goes on serving the connected ones meanwhile.
    for (auto& client : clients)
        EXPECT_EQ(Ask(*client, Utf16Bytes(synced)), 2);
    EXPECT_EQ(server->ClientCount(), COverlayPipeServer::kMaxClients);
    // Closing one connection frees the place. This must come before the join, or the asker would
    // wait out its limit.
    clients.front().reset();
    asker.join();
    EXPECT_TRUE(WaitUntil([&] { return server->ClientCount() == COverlayPipeServer::kMaxClients; }));
}

TEST_F(OverlayPipeServerTest, ClientsAskingTogetherAreAllAnswered)
{
    StartServer();
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            plat::MessagePipeClient client;
            // A thread that cannot connect adds nothing, which leaves the total 200 short of 3200.
            if (client.Connect(server->Path()) != 0)
                return;
            for (int i = 0; i < 200; ++i)
                answered += Ask(client, Utf16Bytes(synced)) == 2;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered.load(), 16 * 200);
}

TEST_F(OverlayPipeServerTest, ABurstOfChangesRebuildsTheCacheAfreshAndRefreshesTheViewsOnce)
{
    const std::string dropped = tree.File("docs/dropped.txt");
    tree.Row(dropped, 1);
    tree.Publish(db);
    StartServer();
    plat::MessagePipeClient client;
    ASSERT_EQ(client.Connect(server->Path()), 0);
    ASSERT_EQ(Ask(client, Utf16Bytes(dropped)), 1);

    // The row goes but the file stays on disk, so the path becomes an unrecorded item (4), not a
    // missing one (5).
    tree.Forget(dropped);
    tree.Row(synced, 3);
    tree.Publish(db);
    plat::NamedEvent change;
    ASSERT_TRUE(change.Open(settings.changeEvent));
    change.Set();
    // The refresh is the sign that the new cache is in place: the two questions below are asked
    // once, without polling.
    ASSERT_TRUE(WaitUntil([&] { return refreshes.load() == 1; }));
    EXPECT_EQ(Ask(client, Utf16Bytes(synced)), 3);
    EXPECT_EQ(Ask(client, Utf16Bytes(dropped)), 4) << "a row the engine dropped must not keep its state";
}

TEST_F(OverlayPipeServerTest, TheCacheIsRebuiltPeriodicallyAndWhenAsked)
{
    StartServer();
    const int atStart = db.Loads();
    ASSERT_TRUE(server->Post([this] { server->ReloadCache(); }));
    EXPECT_TRUE(WaitUntil([&] { return db.Loads() > atStart; }));
    server->Stop();

    // The new interval reaches the server through its constructor, hence the stop and the new
    // start.
    settings.cacheRefresh = std::chrono::milliseconds(20);
    StartServer();
    const int before = db.Loads();
    EXPECT_TRUE(WaitUntil([&] { return db.Loads() >= before + 3; }));
    EXPECT_EQ(refreshes.load(), 0) << "the periodic rebuild does not refresh the views";
}

TEST_F(OverlayPipeServerTest, StoppingRemovesThePipeAndAStaleSocketFileDoesNotBlockTheNextStart)
{
    StartServer();
    server->Stop();
    struct stat st;
    EXPECT_NE(stat(settings.path.c_str(), &st), 0);

    // Binds the path without a server; closing the descriptor leaves a socket file nobody listens
    // on.
    const int stale = plat::ListenMessagePipe(settings.path, 1);
    ASSERT_GE(stale, 0);
    close(stale); // its file stays, as after a crash
    StartServer();
    plat::MessagePipeClient client;
    ASSERT_EQ(client.Connect(server->Path()), 0);
    EXPECT_EQ(Ask(client, Utf16Bytes(synced)), 2);

    // Same path as the running server: a file nobody listens on is replaced, one in use is not.
    COverlayPipeServer second({}, settings);
    EXPECT_EQ(second.Start(), EADDRINUSE) << "a live server keeps its name";
}
