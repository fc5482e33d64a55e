// Upload and download throughput of CHttpX over loopback against the local cloud, with a file of
// 1 GiB (TANSY_BENCH_TRANSFER_MB sets another size), and the process's peak memory: transfers stream
// the file piece by piece, so the peak must stay near one piece plus a constant whatever the size.
//
// Counters: bytes_per_second (throughput), peak_rss_MiB (getrusage high-water mark after the
// transfer), rss_before_MiB (the high-water mark before any transfer ran).
#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "support/LocalCloud.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

// Times whole uploads, ranged uploads and downloads through CHttpX, all on one CBench that Bench()
// builds at first use. Its constructor writes the payload, starts the cloud and sets CHttpX up;
// each transfer then asks the cloud's control interface for a URL, puts it in a tagTaskInfo and
// hands that to CHttpX. Order matters: BM_UploadWhole leaves its file's name in g_uploaded, and
// BM_Download fetches that name. Report turns the iterations into throughput and adds the memory
// counters.
constexpr unsigned long kWaitMs = 3600 * 1000;

// The mark covers the whole process and never falls, so a later benchmark's figure includes the
// peaks of those that ran before it.
double PeakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Unset, non-numeric, zero and negative settings all give 1024. The shift turns MiB into bytes: 3
// becomes 3,145,728, the default 1,073,741,824.
long long FileBytes()
{
    const char* mb = std::getenv("TANSY_BENCH_TRANSFER_MB");
    return (mb != nullptr && std::atoll(mb) > 0 ? std::atoll(mb) : 1024) << 20;
}

// The local cloud, a session, and the file, made once for all benchmarks.
struct CBench
{
    testsupport::LocalCloud cloud;
    testsupport::TempDir dir;
    std::string token;
    std::string file;
    long long size = 0;
    double rssBefore = 0;
    int runs = 0;
    bool ready = false;

    CBench()
    {
        size = FileBytes();
        file = dir.File("payload.bin");
        std::ofstream out(file, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        // A xorshift generator fills the file, one low byte per step. The seed must not be zero,
        // since a zero state would stay zero; being fixed, it gives the same bytes in every run.
        // The state carries on from chunk to chunk, so the file is not one chunk repeated.
        unsigned long long state = 88172645463325252ULL;
        for (long long written = 0; written < size; written += static_cast<long long>(chunk.size())) {
            for (char& c : chunk) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                c = static_cast<char>(state);
            }
            out.write(chunk.data(),
                      static_cast<std::streamsize>(std::min<long long>(size - written, 1 << 20)));
        }
        // Flushes what the stream still buffers, so that the uploads find the file at its full
        // size.
        out.close();
        testsupport::LocalCloudOptions options;
        options.extraArgs = {"--log-level", "0"};
        if (!cloud.Start(options))
            return;
        token = cloud.IssueToken();
        CHttpX::StartUp();
        CHttpX::SetCaBundle(cloud.CaFile());
        CHttpX::InitHttpX("", "", "", "", HTTPX_ACCESS_DIRECT);
        // Taken after the payload is written and CHttpX is set up, so their memory counts as the
        // baseline and not as a transfer's.
        rssBefore = PeakRssMiB();
        // Reached only when the cloud started; without a token the benchmarks skip themselves as
        // well.
        ready = !token.empty();
    }

    // The body runs before the members are destroyed, so CHttpX shuts down while the cloud and the
    // folder still exist.
    ~CBench() { CHttpX::ShutDown(); }

    // Posts JSON to the cloud's control interface, outside CHttpX, and returns the parsed answer.
    // The HTTP status is not passed on.
    Json::Value Control(const std::string& path, const Json::Value& body)
    {
        testsupport::HttpRequest request;
        request.method = "POST";
        request.url = cloud.HttpUrl() + path;
        request.headers = {"X-LocalCloud-Control-Token: " + cloud.ControlToken()};
        request.body = Json::writeString(Json::StreamWriterBuilder(), body);
        const testsupport::HttpReply reply = cloud.Send(request);
        Json::Value answer;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &answer, nullptr);
        return answer;
    }

    // Uploads the file under a fresh name; true when the cloud confirmed it. The digest is not
    // checked by the cloud here (empty), so the benchmark measures the transfer alone.
    bool Upload(bool ranged, std::string& name)
    {
        name = "bench-" + std::to_string(++runs) + ".bin";
        Json::Value in;
        in["account"] = cloud.Account();
        in["name"] = name;
        in["size"] = static_cast<Json::Int64>(size);
        in["digest"] = "";
        const Json::Value task = Control("/localcloud/control/uploadtasks", in);
        tagTaskInfo info(file, 0, 1, 0);
        info.strUrl = task["upload_url"].asString();
        // The range's end is inclusive, hence size - 1: a file of 1,073,741,824 bytes is sent as
        // bytes=0-1073741823.
        info.strHeader = "Content-Type: name=" + name + "\r\n" +
                         testsupport::BasicAuthHeader(cloud.Account(), token, false) + "\r\nRange: bytes=0-" +
                         std::to_string(size - 1) + "\r\ncontentSize: " + std::to_string(size) +
                         "\r\nUploadtaskID: " + task["task_id"].asString() +
                         "\r\nContent-Length: " + std::to_string(size) + "\r\n";
        const int started =
            ranged ? CHttpX::AsyncUploadFilePartially(&info) : CHttpX::AsyncUploadHttpFile(&info);
        // A transfer that did not start is not waited for. The state is read only after the wait,
        // and the success bit alone decides, whatever other bits are set.
        return started == 0 && info.WaitTaskEvent(kWaitMs) && (info.GetTaskState() & STATUS_SUCC) != 0;
    }

    bool Download(const std::string& name)
    {
        Json::Value in;
        in["account"] = cloud.Account();
        in["name"] = name;
        const Json::Value found = Control("/localcloud/control/contents/find", in);
        const std::string target = dir.File("copy.bin");
        // Clears the copy of an earlier run, so each download starts without a target file; on the
        // first run there is none and the failure is ignored.
        std::remove(target.c_str());
        tagTaskInfo info(target, 0, 0, 0);
        info.strUrl = found["download_url"].asString();
        info.strHeader = testsupport::BasicAuthHeader(cloud.Account(), token, true) + "\r\n";
        // Stricter than Upload: the state must be exactly these two flags, with no other bit set.
        return CHttpX::SyncDownLoadHttpFileEx(&info, "GET") == 0 &&
               info.GetTaskState() == (STATUS_SUCC | STATUS_DOWNLOAD);
    }
};

// Built at the first call, which the benchmarks make before their timed loop, so writing the file
// and starting the cloud are not measured.
CBench& Bench()
{
    static CBench bench;
    return bench;
}

std::string g_uploaded; // a stored copy for the download benchmark

void Report(benchmark::State& state, CBench& bench)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bench.size);
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    state.counters["rss_before_MiB"] = bench.rssBefore;
}

void BM_UploadWhole(benchmark::State& state)
{
    CBench& bench = Bench();
    if (!bench.ready)
        return state.SkipWithError("the local cloud did not start");
    for (auto _ : state) {
        if (!bench.Upload(false, g_uploaded))
            return state.SkipWithError("upload failed");
    }
    Report(state, bench);
}

void BM_UploadRanged(benchmark::State& state)
{
    CBench& bench = Bench();
    if (!bench.ready)
        return state.SkipWithError("the local cloud did not start");
    // A name of its own, so that g_uploaded keeps pointing at the copy from the whole upload.
    std::string name;
    for (auto _ : state) {
        if (!bench.Upload(true, name))
            return state.SkipWithError("ranged upload failed");
    }
    Report(state, bench);
}

void BM_Download(benchmark::State& state)
{
    CBench& bench = Bench();
    if (!bench.ready || g_uploaded.empty())
        return state.SkipWithError("nothing uploaded to download");
    for (auto _ : state) {
        if (!bench.Download(g_uploaded))
            return state.SkipWithError("download failed");
    }
    Report(state, bench);
}

} // namespace

// The library runs benchmarks in the order they are registered, so the download must stay below
// the whole upload; filtered to run alone, it skips itself. Real time is used because a transfer
// is largely waiting, which processor time would leave out.
BENCHMARK(BM_UploadWhole)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Download)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_UploadRanged)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
