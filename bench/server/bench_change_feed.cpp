// How fast CICatalog::ParseSyncDirInfo reads a large change feed: a syncDirFileInfo reply of 10,000
// entries (one folder in ten, the rest files, each with the fields the local cloud sends), parsed into
// a fresh record per iteration. Reports entries per second.
#include "inc/server/src/ICatalog.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds one synthetic XML reply in memory and times CICatalog::ParseSyncDirInfo on it, with no
// network involved. FeedReply assembles the text from Element pieces before the timed loop starts,
// so only the parsing and the life of the result record are measured. Each iteration checks the
// result code and the number of entries, so a parse that stops early ends the benchmark with an
// error and not with a flattering time.
constexpr int kEntries = 10000;

// The text goes in unescaped, so callers must not pass characters such as & or < that XML
// reserves.
std::string Element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + text + "</" + name + ">";
}

// Folders and files are gathered in separate strings because the reply carries them in two lists.
// With 10,000 entries that makes 1,000 folders and 9,000 files.
std::string FeedReply(int entries)
{
    std::string folders;
    std::string files;
    for (int i = 0; i < entries; ++i) {
        // Gives 18 digits; the first is replaced below by 1 for folders and 2 for files, so the
        // two kinds cannot share an id. Entry 11 becomes file 200000000000000011.
        const std::string id = std::to_string(100000000000000000 + i);
        if (i % 10 == 0) {
            folders += "<catalogInfo>" + Element("catalogName", "文件夹 " + std::to_string(i)) +
                       Element("catalogID", "1" + id.substr(1)) + Element("catalogType", "0") +
                       Element("isShared", "0") + Element("createTime", "20240101120000") +
                       Element("updateTime", "20240102120000") +
                       Element("parentCatalogID", "00019700101000000001") +
                       Element("dirEtag", std::to_string(i)) + Element("tombstoned", "0") +
                       Element("isFixedDir", "0") + Element("owner", "13800138000") +
                       Element("modifier", "13800138000") + "</catalogInfo>";
        } else {
            files += "<contentInfo>" + Element("contentID", "2" + id.substr(1)) +
                     Element("contentName", "报告-" + std::to_string(i) + ".docx") +
                     Element("parentCatalogId", "10020240101000000001") + Element("contentSize", "1048576") +
                     Element("contentDesc", "") + Element("isShared", "0") +
                     Element("updateTime", "20240102120000") + Element("uploadTime", "20240102120000") +
                     Element("contentSuffix", "docx") + Element("ownerMSISDN", "13800138000") +
                     Element("fileEtag", std::to_string(i)) +
                     Element("digest", "0123456789ABCDEF0123456789ABCDEF") + Element("tombstoned", "0") +
                     Element("fileVersion", "1") + Element("version", "1") + Element("owner", "13800138000") +
                     Element("modifier", "13800138000") + "</contentInfo>";
        }
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result resultCode=\"0\"><syncDirFileInfoRsp>"
           "<catalogInfoList>" +
           folders + "</catalogInfoList><contentInfoList>" + files +
           "</contentInfoList><syncToken>10000</syncToken><completed>1</completed></syncDirFileInfoRsp></"
           "result>";
}

void BM_ParseChangeFeed(benchmark::State& state)
{
    const std::string reply = FeedReply(kEntries);
    for (auto _ : state) {
        // A fresh record keeps the count below to this parse alone; its destruction falls within
        // the timed part too.
        tagSyncDirFileInfoRet ret;
        const int result = CICatalog::ParseSyncDirInfo(reply, ret);
        // Only the sum of both lists is compared, not how the entries divide between them.
        if (result != 0 || ret.catalogInfoList.size() + ret.contentInfoList.size() != kEntries) {
            state.SkipWithError("the feed was not read whole");
            break;
        }
        benchmark::DoNotOptimize(ret);
    }
    // This flag multiplies the value by the iterations and divides by the time: at 20 ms a parse,
    // 10,000 entries show as 500,000 per second.
    state.counters["entries/s"] = benchmark::Counter(kEntries, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_ParseChangeFeed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
