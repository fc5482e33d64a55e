// The overlay-state pipe server under the load the file manager puts on it: 16 clients, each asking
// 1000 times on its own connection, over a sync folder of 10,000 recorded items (100 folders of 100
// files, a fifth of the requests for folders, which walk their children). Every request must be
// answered; the counters give the latency of one request as the client sees it, its median, 99th
// percentile (goal: under 1 ms) and worst case.
#include "app/OverlayPipeServer.h"

#include "app/support/OverlayTree.h"

#include "platform/endpoint/MessagePipe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

// Builds a scratch sync tree with a fake database behind it, starts the pipe server on a pipe in
// the same scratch folder, and has client threads time their own requests. The request texts are
// prepared before the server starts, and the threads only read them. Each thread collects its
// results in a slot of its own; after the joins they are merged into one list that spans all
// iterations, from which the counters are computed once the server has stopped.
constexpr int kClients = 16;
constexpr int kRequestsPerClient = 1000;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

class ScratchDir
{
public:
    ScratchDir()
    {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/tansy-bench-XXXXXX";
        // mkdtemp replaces the X's inside the buffer, so tmpl holds the real name only after it
        // succeeds; on failure m_path stays empty.
        if (mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void BM_OverlayPipeLoad(benchmark::State& state)
{
    // Declared first and so destroyed last: the folder goes away after the server, whose pipe lies
    // in it.
    ScratchDir dir;
    apptest::OverlayTree tree(dir.Path() + "/Sync");
    std::vector<std::string> requests;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = tree.Folder("folder" + std::to_string(f));
        tree.Row(folder, 2);
        requests.push_back(apptest::Utf16Bytes(folder));
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const std::string file =
                tree.File("folder" + std::to_string(f) + "/file" + std::to_string(i) + ".txt");
            tree.Row(file, i % 7 == 0 ? 1 : 2);
            // Files 0, 25, 50 and 75 are asked for, which with the folder itself makes 5 requests
            // per folder and 500 in all. Of these files only file 0 has the row value 1, as 25, 50
            // and 75 are not multiples of 7.
            if (i % 25 == 0)
                requests.push_back(apptest::Utf16Bytes(file));
        }
    }
    apptest::FakeUIDatabase db;
    tree.Publish(db);

    COverlayPipeServer::Hooks hooks;
    // The hooks hold references to db and tree, so both must outlive the server; they are declared
    // before it for that reason.
    hooks.database = [&db]() -> IDatabase* { return &db; };
    hooks.isFiltered = [](const std::string&) { return false; };
    hooks.syncPaths = [&tree] { return std::vector<std::string>{tree.Root()}; };
    COverlayPipeServer::Settings settings;
    settings.path = dir.Path() + "/pipe";
    // The process id keeps the event names of two runs at the same time apart.
    settings.changeEvent = "TansyShellEx_Event.bench." + std::to_string(getpid());
    COverlayPipeServer server(std::move(hooks), settings);
    if (server.Start() != 0) {
        state.SkipWithError("the pipe server does not start");
        return;
    }

    std::vector<double> latenciesUs;
    int64_t answered = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> perClient(kClients);
        // Sized before the threads start and never resized while they run, so each thread can
        // write its own element without a lock.
        std::vector<int> ok(kClients, 0);
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back([&, c] {
                plat::MessagePipeClient client;
                if (client.Connect(server.Path()) != 0)
                    return;
                std::string reply;
                for (int i = 0; i < kRequestsPerClient; ++i) {
                    // The stride spreads the starting points: client 0 begins at request 0, client
                    // 1 at 7919 % 500 = 419. With 1000 requests each client goes through the list
                    // twice.
                    const std::string& request =
                        requests[(static_cast<size_t>(c) * 7919 + i) % requests.size()];
                    const auto start = std::chrono::steady_clock::now();
                    const int rc = client.Transact(request, reply, 10000);
                    const auto end = std::chrono::steady_clock::now();
                    // Only a successful call with a 4-byte reply counts as answered, but the time
                    // of a failed one is kept as well, so the number of latencies is the number of
                    // requests tried.
                    ok[c] += rc == 0 && reply.size() == 4;
                    perClient[c].push_back(std::chrono::duration<double, std::micro>(end - start).count());
                }
            });
        }
        for (auto& thread : clients)
            thread.join();
        for (int c = 0; c < kClients; ++c) {
            answered += ok[c];
            latenciesUs.insert(latenciesUs.end(), perClient[c].begin(), perClient[c].end());
        }
    }
    server.Stop();
    plat::NamedEvent::Unlink(settings.changeEvent);
    // Must come before the percentiles: with no samples, size() - 1 would wrap around.
    if (latenciesUs.empty())
        return;
    std::sort(latenciesUs.begin(), latenciesUs.end());
    // Needs the sorted list. The position is rounded down: for 48000 samples, 0.99 * 47999 gives
    // index 47519.
    const auto at = [&](double q) { return latenciesUs[static_cast<size_t>(q * (latenciesUs.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = latenciesUs.back();
    state.counters["unanswered"] = static_cast<double>(static_cast<int64_t>(latenciesUs.size()) - answered);
    state.counters["requests"] = static_cast<double>(latenciesUs.size());
    if (answered != static_cast<int64_t>(latenciesUs.size()))
        state.SkipWithError("some requests were not answered");
}
// Real time is used because the requests run on other threads, whose work the main thread's
// processor time would not show.
BENCHMARK(BM_OverlayPipeLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
