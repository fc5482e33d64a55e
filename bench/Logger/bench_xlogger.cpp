// Throughput of the logging library through the shared-memory ring while the log writer drains it:
// records per second for XLogger::Write and for CFuncTrace pairs from 1 to 8 threads, and the longest
// time one call was held up (the mutex wait and the back-pressure pauses show there).
//
// Runs in a private home (HOME and XDG folders in a temporary folder) with its own log writer, so it
// never writes into the real user's Documents.
#include "Logger/FuncTrace.h"
#include "Logger/XLogTrace.h"
#include "Logger/XLogger.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRecordsPerThread = 20000;

XLOGGER::XLogger g_logger;

void TracedCall(int i)
{
    XLOG_FUNC_TRACE("CBench::TracedCall");
    benchmark::DoNotOptimize(i);
}

// Runs `threads` threads doing `calls` calls of `call` each; returns the seconds taken and the
// longest single call in milliseconds.
template <typename Call> std::pair<double, double> RunThreads(int threads, int calls, Call call)
{
    std::vector<double> longest(static_cast<size_t>(threads), 0.0);
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            double worst = 0.0;
            for (int i = 0; i < calls; ++i) {
                const auto before = Clock::now();
                call(i);
                worst =
                    std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            }
            longest[static_cast<size_t>(t)] = worst;
        });
    }
    for (std::thread& w : workers)
        w.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {seconds, *std::max_element(longest.begin(), longest.end())};
}

template <typename Call> void Measure(benchmark::State& state, int recordsPerCall, Call call)
{
    const int threads = static_cast<int>(state.range(0));
    double worst = 0.0;
    double records = 0.0;
    for (auto _ : state) {
        const auto [seconds, longest] = RunThreads(threads, kRecordsPerThread, call);
        state.SetIterationTime(seconds);
        worst = std::max(worst, longest);
        records += double(threads) * kRecordsPerThread * recordsPerCall;
    }
    state.counters["records/s"] = benchmark::Counter(records, benchmark::Counter::kIsRate);
    state.counters["max_pause_ms"] = worst;
}

void BM_Write(benchmark::State& state)
{
    const std::string text(100, 't');
    Measure(state, 1, [&](int) { g_logger.Write(text.c_str(), XLOGGER::XLOG_INFO, "bench_xlogger.cpp", 1); });
}
BENCHMARK(BM_Write)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Write2Dump(benchmark::State& state)
{
    unsigned char data[64];
    for (unsigned i = 0; i < sizeof(data); ++i)
        data[i] = static_cast<unsigned char>(i);
    Measure(state, 1,
            [&](int) { g_logger.Write2(data, sizeof(data), XLOGGER::XLOG_INFO, "bench_xlogger.cpp", 2); });
}
BENCHMARK(BM_Write2Dump)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FuncTrace(benchmark::State& state)
{
    Measure(state, 2, [](int i) { TracedCall(i); });
}
BENCHMARK(BM_FuncTrace)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char home[] = "/tmp/tansy-bench-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    const std::string base = home;
    for (const char* sub : {"run", "Documents", "cache", "data", "config"})
        mkdir((base + "/" + sub).c_str(), 0700);
    setenv("HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (base + "/Documents").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);

    const std::string options = "FileName=" + base + "/bench.txt,LogFormat=%Y/%m/%d %H:%M:%S %03N %05P %05T";
    int rc = 1;
    if (g_logger.Open(nullptr, nullptr, 0, options.c_str()) == 1 && XLOGGER::XLogStartup("Bench") == 1) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    XLOGGER::XLogShutdown();
    g_logger.Close();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return rc;
}
