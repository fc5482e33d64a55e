// A first sync of a tree of small files (10,000 files of 4 KiB in 100 folders; TANSY_BENCH_SYNC_FILES
// sets another count) through the headless sync host against the local cloud over loopback: up from a
// new binding of the full folder until the host has reported the last upload done, then down into an
// empty folder of a second host (a home of its own) until the last file is in place. The same tree
// then goes through rclone ("rclone copy" to and from "rclone serve webdav" on loopback, its default
// four transfers), and the times and their ratios are printed.
//
// Then the first host starts again on its synced tree: the time until its cloud scan has finished
// (nothing to do: no task may be queued), and with it running, the time 100 new local folders take to
// be made on the cloud.
//
// TANSY_BENCH_SYNCHOST names another host program to run (an older build, to compare in one run).
//
// Counters (seconds): host_up_s, host_down_s, host_cpu_up_s (the uploading host's processor time: a
// figure the machine's load stretches less than the times), queued_first_per_s and queued_last_per_s
// (downloads queued per second in the first and the last tenth), rclone_up_s, rclone_down_s, and up_ratio,
// down_ratio (host / rclone). Each host time includes its start and sign-in; rclone's includes its start.
// restart_s, restart_tasks, folders_s; the first host's memory (rss_up_mb at the end of its upload,
// rss_restart_mb once idle after the restart) and its log bytes per file after the upload
// (log_bytes_per_file).
#include "support/ChildProcess.h"
#include "support/Http.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/Loopback.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::hours(1);
constexpr int kFolders = 100;
constexpr size_t kFileBytes = 4096;
constexpr int kNewFolders = 100;

int FileCount()
{
    const char* count = std::getenv("TANSY_BENCH_SYNC_FILES");
    return count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : 10000;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Files of the full size below folder, hidden ones (temporary files) left out.
int CompleteFiles(const std::string& folder)
{
    int count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().filename().string().front() != '.' &&
            it->file_size(ec) == kFileBytes)
            ++count;
    }
    return count;
}

// Whether the two trees hold the same files with the same bytes.
bool SameTree(const std::string& a, const std::string& b)
{
    const std::set<std::string> names = testsupport::Tree(a);
    if (names != testsupport::Tree(b))
        return false;
    for (const std::string& name : names)
        if (std::filesystem::is_regular_file(a + "/" + name) &&
            testsupport::ReadFile(a + "/" + name) != testsupport::ReadFile(b + "/" + name))
            return false;
    return true;
}

// Times a text occurs in the file.
int Count(const std::string& file, const std::string& what)
{
    const std::string text = testsupport::ReadFile(file);
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The resident memory of a process, in megabytes; 0 when it cannot be read.
double ResidentMb(pid_t pid)
{
    const std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atof(status.c_str() + at + 6) / 1024.0;
}

// The processor time (user and system) a process has used so far, in seconds; 0 when it cannot be read.
double CpuSeconds(pid_t pid)
{
    const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')'); // the program's name may hold spaces
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::strtoull(field.c_str(), nullptr, 10);
        else if (i == 15)
            system = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Bytes of each log below folder, keyed by its name with digits dropped (a rotated or dated file counts
// with its log).
std::map<std::string, uintmax_t> LogBytesByName(const std::string& folder)
{
    std::map<std::string, uintmax_t> bytes;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string name = it->path().filename().string();
        std::erase_if(name, [](char c) { return c >= '0' && c <= '9'; });
        bytes[name] += it->file_size(ec);
    }
    return bytes;
}

uintmax_t FolderBytes(const std::string& folder)
{
    uintmax_t bytes = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            bytes += it->file_size(ec);
    return bytes;
}

std::string Which(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = dirs.find(':', start);
        const std::string candidate =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "";
}

class CHostSyncBench
{
public:
    // Makes the tree and starts the local cloud; an empty text when ready, else what failed.
    std::string Prepare()
    {
        const int files = FileCount();
        for (int i = 0; i < files; ++i) {
            const std::string folder = m_dir.File("tree/d" + std::to_string(i % kFolders));
            std::filesystem::create_directories(folder);
            testsupport::WriteFile(folder + "/f" + std::to_string(i) + ".bin",
                                   testsupport::RandomBytes(kFileBytes, static_cast<unsigned>(i)));
        }
        testsupport::LocalCloudOptions options;
        options.extraArgs = {"--log-level", "0"};
        if (!m_cloud.Start(options))
            return "the local cloud did not start";
        // The SDK.log's level as the installed sdkconfig.ini sets it.
        if (testsupport::WriteSdkConfig(m_cloud, m_dir.Path(), {{"LogLevel", "2"}}).empty())
            return "cannot write sdkconfig.ini";
        Json::Value credential;
        credential["account"] = m_cloud.Account();
        credential["pintype"] = "9";
        credential["password"] = m_cloud.Password();
        if (m_cloud.Control("POST", "/localcloud/control/aas/credential", testsupport::JsonText(credential))
                .status != 200)
            return "the credential was not taken";
        testsupport::WriteFile(m_dir.File("pw"), m_cloud.Password() + "\n");
        return "";
    }

    // Seconds from the host's start until it has reported every upload done; nullopt when it did not.
    std::optional<double> HostUp()
    {
        const Clock::time_point start = Clock::now();
        testsupport::ChildProcess host;
        if (!StartHost(host, "up", m_dir.File("tree")))
            return std::nullopt;
        const std::string output = m_dir.File("host-up.out");
        const auto uploaded = [&] {
            const std::string text = testsupport::ReadFile(output);
            int done = 0;
            for (size_t at = text.find("done: upload"); at != std::string::npos;
                 at = text.find("done: upload", at + 1))
                ++done;
            return done >= FileCount();
        };
        if (!testsupport::WaitUntil(uploaded, kDeadline))
            return std::nullopt;
        const double seconds = Seconds(start);
        m_rssUpMb = ResidentMb(host.Pid());
        m_cpuUpS = CpuSeconds(host.Pid());
        if (!Stop(host))
            return std::nullopt;
        m_logBytes = FolderBytes(m_dir.File("home-up/Documents/Tansy/log"));
        for (const auto& [name, bytes] : LogBytesByName(m_dir.File("home-up/Documents/Tansy/log")))
            std::printf("host:   log %s: %.0f bytes per file\n", name.c_str(),
                        static_cast<double>(bytes) / FileCount());
        return seconds;
    }

    // Seconds from the first host's second start on its synced tree until its cloud scan has finished;
    // then, with it running, the seconds until 100 new local folders are made on the cloud. nullopt when
    // either did not come.
    std::optional<std::pair<double, double>> HostRestart()
    {
        Clock::time_point start = Clock::now();
        testsupport::ChildProcess host;
        const std::string output = m_dir.File("host-restart.out");
        if (!StartHost(host, "up", m_dir.File("tree"), output))
            return std::nullopt;
        if (!testsupport::WaitUntil([&] { return Count(output, "cloud scan finished") > 0; }, kDeadline))
            return std::nullopt;
        const double restart = Seconds(start);
        m_restartTasks = Count(output, "queued: ");
        m_rssRestartMb = ResidentMb(host.Pid());
        start = Clock::now();
        for (int i = 0; i < kNewFolders; ++i)
            std::filesystem::create_directories(m_dir.File("tree/new" + std::to_string(i)));
        const auto made = [&] { return Count(output, "done: create cloud folder") >= kNewFolders; };
        if (!testsupport::WaitUntil(made, kDeadline))
            return std::nullopt;
        const double folders = Seconds(start);
        return Stop(host) ? std::optional(std::make_pair(restart, folders)) : std::nullopt;
    }

    double RssUpMb() const { return m_rssUpMb; }
    double CpuUpS() const { return m_cpuUpS; }
    // Downloads queued per second over the first and the last tenth of the download (0: not measured).
    double QueuedFirstRate() const { return m_queuedFirstRate; }
    double QueuedLastRate() const { return m_queuedLastRate; }
    double RssRestartMb() const { return m_rssRestartMb; }
    double LogBytesPerFile() const { return static_cast<double>(m_logBytes) / FileCount(); }
    int RestartTasks() const { return m_restartTasks; }

    // Seconds from a second host's start (a home of its own, an empty folder) until every file is in
    // place; nullopt when it did not, or the copy differs.
    std::optional<double> HostDown()
    {
        const Clock::time_point start = Clock::now();
        testsupport::ChildProcess host;
        const std::string folder = m_dir.File("host-down");
        if (!StartHost(host, "down", folder))
            return std::nullopt;
        // When the host had queued its first download, a tenth of them, nine tenths and all: the rate of
        // the first tenth beside that of the last shows whether queueing slows as the task table grows.
        const int files = FileCount();
        const int tenth = std::max(1, files / 10);
        const int steps[4] = {1, 1 + tenth, files - tenth, files};
        Clock::time_point reached[4] = {};
        int passed = 0;
        const auto done = [&] {
            for (const int queued = passed < 4 ? Count(m_dir.File("host-down.out"), "queued: download ") : 0;
                 passed < 4 && queued >= steps[passed]; ++passed)
                reached[passed] = Clock::now();
            return passed == 4 && CompleteFiles(folder) >= files;
        };
        if (!testsupport::WaitUntil(done, kDeadline))
            return std::nullopt;
        const double seconds = Seconds(start);
        const auto rate = [&](int from) {
            const double span = std::chrono::duration<double>(reached[from + 1] - reached[from]).count();
            return span > 0 ? (steps[from + 1] - steps[from]) / span : 0.0;
        };
        m_queuedFirstRate = rate(0);
        m_queuedLastRate = rate(2);
        return Stop(host) && SameTree(m_dir.File("tree"), folder) ? std::optional<double>(seconds)
                                                                  : std::nullopt;
    }

    // Seconds of "rclone copy" up to "rclone serve webdav" on loopback, and back down into an empty
    // folder; nullopt when rclone is missing or failed.
    std::optional<std::pair<double, double>> Rclone()
    {
        const std::string rclone = Which("rclone");
        if (rclone.empty())
            return std::nullopt;
        int port = 0;
        const int socket = testsupport::ListenOnLoopback(1, port);
        if (socket < 0)
            return std::nullopt;
        close(socket); // the port is free for rclone's server a moment later
        std::filesystem::create_directories(m_dir.File("webdav"));
        testsupport::ChildProcess server;
        const std::string address = "127.0.0.1:" + std::to_string(port);
        if (!server.Start(rclone, {"serve", "webdav", m_dir.File("webdav"), "--addr", address},
                          {"RCLONE_CONFIG=/dev/null"}, m_dir.File("rclone-serve.out")))
            return std::nullopt;
        testsupport::HttpRequest probe;
        probe.method = "OPTIONS";
        probe.url = "http://" + address + "/";
        const auto listening = [&] { return testsupport::HttpSend(probe).Ok(); };
        if (!testsupport::WaitUntil(listening, std::chrono::seconds(30)))
            return std::nullopt;
        const std::string remote = ":webdav,url='http://" + address + "/':tree";
        Clock::time_point start = Clock::now();
        if (!Run(rclone, {"copy", m_dir.File("tree"), remote}))
            return std::nullopt;
        const double up = Seconds(start);
        start = Clock::now();
        if (!Run(rclone, {"copy", remote, m_dir.File("rclone-down")}))
            return std::nullopt;
        const double down = Seconds(start);
        if (!SameTree(m_dir.File("tree"), m_dir.File("rclone-down")))
            return std::nullopt;
        return std::make_pair(up, down);
    }

private:
    bool StartHost(testsupport::ChildProcess& host, const std::string& name, const std::string& folder,
                   const std::string& output = {})
    {
        const std::string home = m_dir.File("home-" + name);
        std::filesystem::create_directories(home);
        const char* other = std::getenv("TANSY_BENCH_SYNCHOST");
        return host.Start(other != nullptr && *other != '\0' ? other : SYNCHOST_BINARY,
                          {"--account", m_cloud.Account(), "--password-file", m_dir.File("pw"), "--sync",
                           folder, "--config", m_dir.Path()},
                          {"XDG_DOCUMENTS_DIR=" + home + "/Documents", "XDG_CONFIG_HOME=" + home + "/config",
                           "XDG_DATA_HOME=" + home + "/share", "XDG_CACHE_HOME=" + home + "/cache"},
                          output.empty() ? m_dir.File("host-" + name + ".out") : output);
    }
    static bool Stop(testsupport::ChildProcess& host)
    {
        host.Signal(SIGTERM);
        const auto status = host.WaitExit(std::chrono::seconds(120));
        return status.has_value() && *status == 0;
    }
    bool Run(const std::string& program, const std::vector<std::string>& args)
    {
        testsupport::ChildProcess child;
        if (!child.Start(program, args, {"RCLONE_CONFIG=/dev/null"}, m_dir.File("rclone.out")))
            return false;
        const auto status = child.WaitExit(kDeadline);
        return status.has_value() && *status == 0;
    }

    testsupport::TempDir m_dir;
    testsupport::LocalCloud m_cloud;
    double m_rssUpMb = 0;
    double m_cpuUpS = 0;
    double m_rssRestartMb = 0;
    uintmax_t m_logBytes = 0;
    int m_restartTasks = 0;
    double m_queuedFirstRate = 0;
    double m_queuedLastRate = 0;
};

// The first host's second start, after rclone's copies (their comparison of the trees would find the
// new empty folders missing); false when it did not come to its end.
bool Restart(benchmark::State& state, CHostSyncBench& bench)
{
    const auto restart = bench.HostRestart();
    if (!restart) {
        state.SkipWithError("the host's restart did not come to its scan's end or make the folders");
        return false;
    }
    state.counters["restart_s"] = restart->first;
    state.counters["restart_tasks"] = bench.RestartTasks();
    state.counters["folders_s"] = restart->second;
    state.counters["rss_up_mb"] = bench.RssUpMb();
    state.counters["rss_restart_mb"] = bench.RssRestartMb();
    state.counters["log_bytes_per_file"] = bench.LogBytesPerFile();
    std::printf("host:   restart until its scan ended %.1f s (%d tasks queued), %d folders made %.1f s\n"
                "host:   memory %.0f MB after the upload, %.0f MB after the restart; logs %.0f bytes per file\n",
                restart->first, bench.RestartTasks(), kNewFolders, restart->second, bench.RssUpMb(),
                bench.RssRestartMb(), bench.LogBytesPerFile());
    return true;
}

void BM_HostSyncVersusRclone(benchmark::State& state)
{
    for (auto _ : state) {
        CHostSyncBench bench;
        if (const std::string problem = bench.Prepare(); !problem.empty())
            return state.SkipWithError(problem.c_str());
        const std::optional<double> up = bench.HostUp();
        if (!up)
            return state.SkipWithError("the host's upload did not complete");
        const std::optional<double> down = bench.HostDown();
        if (!down)
            return state.SkipWithError("the host's download did not complete or differs");
        state.counters["host_up_s"] = *up;
        state.counters["host_down_s"] = *down;
        state.counters["host_cpu_up_s"] = bench.CpuUpS();
        state.counters["queued_first_per_s"] = bench.QueuedFirstRate();
        state.counters["queued_last_per_s"] = bench.QueuedLastRate();
        std::printf("%d files of %zu bytes in %d folders\nhost:   up %.1f s, down %.1f s\n", FileCount(),
                    kFileBytes, kFolders, *up, *down);
        std::printf("host:   processor time of the upload %.1f s\n", bench.CpuUpS());
        std::printf("host:   downloads queued %.0f/s in the first tenth, %.0f/s in the last\n",
                    bench.QueuedFirstRate(), bench.QueuedLastRate());
        const auto rclone = bench.Rclone();
        if (!rclone) {
            std::printf("rclone: missing or failed (scripts/install-deps installs it)\n");
        } else {
            state.counters["rclone_up_s"] = rclone->first;
            state.counters["rclone_down_s"] = rclone->second;
            state.counters["up_ratio"] = *up / rclone->first;
            state.counters["down_ratio"] = *down / rclone->second;
            std::printf("rclone: up %.1f s, down %.1f s\nhost / rclone: up %.2f, down %.2f\n", rclone->first,
                        rclone->second, *up / rclone->first, *down / rclone->second);
        }
        if (!Restart(state, bench))
            return;
    }
}

} // namespace

BENCHMARK(BM_HostSyncVersusRclone)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
