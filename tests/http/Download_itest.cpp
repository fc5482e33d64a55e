// Downloads of CHttpX from the local cloud's download servlet into a transfer record: whole, cut and
// resumed (also from servers that ignore the range or compress), packed, stopped, empty, of another
// size than expected, failing, and onto a full disk.
#include "tests/http/TransferFixture.h"

#include "support/Loopback.h"
#include "tests/http/Pack.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// Answers every connection with the given bytes as they stand (head and body) once the request head has
// arrived, then closes it: for replies the local cloud never sends, such as a body without a length.
class RawReplyServer
{
public:
    explicit RawReplyServer(std::string reply) : m_reply(std::move(reply))
    {
        m_listen = testsupport::ListenOnLoopback(4, m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RawReplyServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/file"; }

private:
    void Serve()
    {
        for (;;) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, static_cast<size_t>(n));
            }
            testsupport::SendAll(client, m_reply);
            ::close(client);
        }
    }

    std::string m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

class DownloadTest : public testsupport::TransferTest
{
protected:
    // Whether the file holds exactly these bytes; a mismatch names sizes, not the whole contents.
    static ::testing::AssertionResult Holds(const std::string& path, const std::string& expected)
    {
        const std::string actual = testsupport::ReadFile(path);
        if (actual == expected)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << path << " holds " << actual.size() << " bytes, not the " << expected.size() << " expected";
    }

    // A transfer record resuming at `done` into a file that holds the first `done` bytes of `stored`
    // (what an earlier transfer left), asking `url` for the rest.
    std::unique_ptr<tagTaskInfo> Resumed(const std::string& name, const std::string& url,
                                         const std::string& stored, uint64_t done,
                                         const std::string& extraHeader = {})
    {
        const std::string path = Local(name);
        std::ofstream(path, std::ios::binary) << stored.substr(0, done);
        auto task = std::make_unique<tagTaskInfo>(path, 0, 0, 0);
        task->strUrl = url;
        task->strHeader = DownloadHeader() + "Range: bytes=" + std::to_string(done) + "-\r\n" + extraHeader;
        task->ullDoneSize = done;
        return task;
    }

    // Uploads a file of that size and returns its download address.
    std::string Stored(const std::string& name, long long size, bool compressible = false)
    {
        MakeFile(name, size, compressible, 7);
        const std::string url = UploadWhole(name);
        EXPECT_FALSE(url.empty());
        return url;
    }
};

TEST_F(DownloadTest, WholeFileArrivesIdentical)
{
    const std::string url = Stored("whole.bin", 3 << 20);
    tagTaskInfo task(Local("copy.bin"), 0, 0, 0);
    task.strUrl = url;
    task.strHeader = DownloadHeader();
    EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
    EXPECT_TRUE(task.WaitTaskEvent(0));
    EXPECT_EQ(task.GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD);
    EXPECT_EQ(task.GetResponse(), "200");
    EXPECT_EQ(Done(task), 3u << 20);
    EXPECT_EQ(Md5OfFile(Local("copy.bin")), Md5OfFile(Local("whole.bin")));
    EXPECT_FALSE(testsupport::TaskFileOpen(task));
}

TEST_F(DownloadTest, DownloadCutAt40PercentResumesToAnIdenticalFile)
{
    constexpr long long kSize = 10LL << 20;
    const std::string url = Stored("resume.bin", kSize);
    constexpr long long kCut = kSize * 40 / 100;
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "cut", .bytes = kCut}));

    uint64_t done = 0;
    {
        tagTaskInfo task(Local("partial.bin"), 0, 0, 0);
        task.strUrl = url;
        task.strHeader = DownloadHeader();
        ASSERT_EQ(CHttpX::AsyncDownLoadHttpFile(&task), 0);
        const unsigned status = WaitEnd(task);
        EXPECT_TRUE(status & STATUS_FAILED) << std::hex << status; // a short body is a failure
        EXPECT_FALSE(status & STATUS_SUCC) << std::hex << status;
        done = Done(task);
    }
    EXPECT_EQ(done, static_cast<uint64_t>(kCut));
    EXPECT_EQ(SizeOf(Local("partial.bin")), kCut);

    // The owner resumes where the record stopped, asking the server for the rest.
    tagTaskInfo task(Local("partial.bin"), 0, 0, 0);
    task.strUrl = url;
    task.strHeader = DownloadHeader() + "Range: bytes=" + std::to_string(done) + "-\r\n";
    task.ullDoneSize = done;
    ASSERT_EQ(CHttpX::AsyncDownLoadHttpFile(&task), 0);
    EXPECT_EQ(WaitEnd(task), STATUS_SUCC | STATUS_DOWNLOAD);
    EXPECT_EQ(task.GetResponse(), "206");
    EXPECT_EQ(Done(task), static_cast<uint64_t>(kSize));
    EXPECT_EQ(task.ullTotalSize, static_cast<uint64_t>(kSize));
    EXPECT_EQ(Md5OfFile(Local("partial.bin")), Md5OfFile(Local("resume.bin")));
}

TEST_F(DownloadTest, ExpectedSizeFromTheHeaderParameters)
{
    const std::string url = Stored("k.bin", 1000);
    {
        tagTaskInfo task(Local("k1.bin"), 0, 0, 0);
        task.strUrl = url;
        task.strHeader = DownloadHeader();
        task.headerParam[3] = "1000";
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
        EXPECT_EQ(task.GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD);
        EXPECT_EQ(Done(task), 1000u);
    }
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "cut", .bytes = 900}));
    tagTaskInfo task(Local("k2.bin"), 0, 0, 0);
    task.strUrl = url;
    task.strHeader = DownloadHeader();
    task.headerParam[3] = "1000";
    EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0); // a reply arrived
    EXPECT_EQ(task.GetTaskState(), STATUS_FAILED);
    EXPECT_EQ(Done(task), 900u);
}

// The size the owner expects (its total, else the header parameters) is the size the file must have: a
// whole reply that is shorter, longer or empty fails.
TEST_F(DownloadTest, WholeReplyOfAnotherSizeThanExpectedFails)
{
    const struct
    {
        const char* name;
        long long stored;
        const char* rangeStart; // headerParam[2]; also the owner's Range line when not empty
        const char* rangeEnd;   // headerParam[3]
        uint64_t total;         // the owner's ullTotalSize
        unsigned status;
    } cases[] = {
        {"exact", 1000, "", "1000", 0, STATUS_SUCC | STATUS_DOWNLOAD},
        {"short", 900, "", "1000", 0, STATUS_FAILED},
        {"long", 1100, "", "1000", 0, STATUS_FAILED},
        {"empty", 0, "", "1000", 0, STATUS_FAILED},
        {"short of the owner's total", 900, "", "", 1000, STATUS_FAILED},
        // With a range start the fourth parameter is the range's last byte.
        {"range to the last byte", 1000, "0", "999", 0, STATUS_SUCC | STATUS_DOWNLOAD},
        {"range past the file", 1000, "0", "1099", 0, STATUS_FAILED},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "sized" + std::to_string(++n) + ".bin";
        const std::string url = Stored(name, c.stored);
        tagTaskInfo task(Local("copy-" + name), 0, 0, 0);
        task.strUrl = url;
        task.strHeader = DownloadHeader();
        if (*c.rangeStart != '\0')
            task.strHeader += std::string("Range: bytes=") + c.rangeStart + "-" + c.rangeEnd + "\r\n";
        task.headerParam[2] = c.rangeStart;
        task.headerParam[3] = c.rangeEnd;
        task.ullTotalSize = c.total;
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0); // a reply arrived
        EXPECT_EQ(task.GetTaskState(), c.status) << std::hex << task.GetTaskState();
        if (c.status & STATUS_SUCC)
            EXPECT_EQ(Md5OfFile(Local("copy-" + name)), Md5OfFile(Local(name)));
        else
            EXPECT_LE(SizeOf(Local("copy-" + name)), std::min<long long>(c.stored, 1000));
    }
}

// A resumed download takes only a reply that continues the file where it stands: a 206 from the resume
// position, or a 200 with the whole file, which starts the file over. A server that ignores ranges, one
// that compresses (a ranged request then asks for no packing) and one that ignores the range and
// packs anyway all leave the stored file; a part from elsewhere, a packed part or another success
// status fail and leave the partial file as it was.
TEST_F(DownloadTest, ResumeTakesARangeFromTheResumePositionOrTheWholeFile)
{
    constexpr long long kSize = 300000;
    constexpr uint64_t kDone = 100000;
    const std::string url = Stored("resumed.txt", kSize, true);
    const std::string stored = testsupport::ReadFile(Local("resumed.txt"));
    const auto resumed = [&](const std::string& name, const std::string& at, const std::string& extraHeader) {
        return Resumed(name, at, stored, kDone, extraHeader);
    };
    const struct
    {
        const char* name;
        const char* action; // fault of the download servlet
        const char* extraHeader;
        const char* response;
    } servers[] = {
        {"ignores ranges", "ignore-range", "", "200"},
        {"compresses", "gzip", "Accept-Encoding: gzip\r\n", "206"},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.name);
        ASSERT_TRUE(m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = server.action}));
        const auto task = resumed(std::string(server.action) + ".txt", url, server.extraHeader);
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(task.get(), "GET"), 0);
        EXPECT_EQ(task->GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD) << std::hex << task->GetTaskState();
        EXPECT_EQ(task->GetResponse(), server.response);
        EXPECT_EQ(Done(*task), static_cast<uint64_t>(kSize));
        EXPECT_TRUE(Holds(task->strLocalPath, stored));
        ASSERT_TRUE(m_cloud.ClearFaults());
    }

    const std::string head = "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    const auto reply = [&](const std::string& status, const std::string& headers, const std::string& body) {
        return "HTTP/1.1 " + status + "\r\n" + head + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string packed = testsupport::Pack(stored, 31);
    const std::string rest = stored.substr(kDone);
    const std::string range = "Content-Range: bytes " + std::to_string(kDone) + "-" +
                              std::to_string(kSize - 1) + "/" + std::to_string(kSize) + "\r\n";
    const struct
    {
        const char* name;
        std::string reply;
        unsigned status;
        std::string file;
    } odd[] = {
        {"whole file packed", reply("200 OK", "Content-Encoding: gzip\r\n", packed),
         STATUS_SUCC | STATUS_DOWNLOAD, stored},
        {"part from the start",
         reply("206 Partial Content", "Content-Range: bytes 0-99999/300000\r\n", stored.substr(0, kDone)),
         STATUS_FAILED, stored.substr(0, kDone)},
        {"part without its range", reply("206 Partial Content", "", rest), STATUS_FAILED,
         stored.substr(0, kDone)},
        {"packed part",
         reply("206 Partial Content", range + "Content-Encoding: gzip\r\n", testsupport::Pack(rest, 31)),
         STATUS_FAILED, stored.substr(0, kDone)},
        {"no content", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", STATUS_FAILED,
         stored.substr(0, kDone)},
        {"part longer than its range", reply("206 Partial Content", range, rest + std::string(100, 'x')),
         STATUS_FAILED, stored.substr(0, kDone)},
        {"part shorter than its range", reply("206 Partial Content", range, rest.substr(100)), STATUS_FAILED,
         stored.substr(0, kDone)},
        {"range past its total",
         reply("206 Partial Content", "Content-Range: bytes 100000-299999/200000\r\n", rest), STATUS_FAILED,
         stored.substr(0, kDone)},
    };
    int n = 0;
    for (const auto& c : odd) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(c.reply);
        const auto task = resumed("odd" + std::to_string(++n) + ".txt", server.Url(), "");
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(task.get(), "GET"), 0);
        EXPECT_EQ(task->GetTaskState(), c.status) << std::hex << task->GetTaskState();
        EXPECT_TRUE(Holds(task->strLocalPath, c.file));
    }
}

// A 206 whose body runs past the end of its Content-Range (a broken server or proxy) fails the download,
// and no byte past the range reaches the file: announced by its Content-Length, or found as it arrives.
TEST_F(DownloadTest, APartLongerThanItsRangeFailsTheDownload)
{
    constexpr long long kSize = 300000;
    constexpr uint64_t kDone = 100000;
    const std::string url = Stored("long.txt", kSize);
    const std::string stored = testsupport::ReadFile(Local("long.txt"));
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/storage/downloadFileServlet", .action = "overlong-range", .bytes = 50000}));
    const auto task = Resumed("long-from-cloud.txt", url, stored, kDone);
    EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(task.get(), "GET"), 0);
    EXPECT_EQ(task->GetTaskState(), STATUS_FAILED) << std::hex << task->GetTaskState();
    EXPECT_TRUE(Holds(task->strLocalPath, stored.substr(0, kDone)));

    // Without a length the overrun shows only as it arrives: the transfer stops there.
    RawReplyServer server("HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                          "Connection: close\r\nContent-Range: bytes 100000-299999/300000\r\n\r\n" +
                          stored.substr(kDone) + std::string(50000, 'x'));
    const auto unannounced = Resumed("long-without-length.txt", server.Url(), stored, kDone);
    EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(unannounced.get(), "GET"), 0);
    EXPECT_EQ(unannounced->GetTaskState(), STATUS_FAILED) << std::hex << unannounced->GetTaskState();
    const std::string written = testsupport::ReadFile(unannounced->strLocalPath);
    EXPECT_LE(written.size(), stored.size());
    EXPECT_EQ(written, stored.substr(0, written.size()));
}

TEST_F(DownloadTest, PackedReplyIsUnpackedIntoTheFile)
{
    const std::string url = Stored("text.txt", 300000, true);
    testsupport::HttpRequest probe;
    probe.url = url;
    probe.headers = {DownloadHeader().substr(DownloadHeader().find("Authorization")),
                     "Accept-Encoding: gzip"};
    probe.headers[0].resize(probe.headers[0].size() - 2);
    ASSERT_EQ(m_cloud.Send(probe).Header("Content-Encoding"), "gzip"); // the reply really is packed

    tagTaskInfo task(Local("text-copy.txt"), 0, 0, 0);
    task.strUrl = url;
    task.strHeader = DownloadHeader() + "Accept-Encoding: gzip\r\n";
    EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
    EXPECT_EQ(task.GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD);
    EXPECT_EQ(Done(task), 300000u);
    EXPECT_EQ(Md5OfFile(Local("text-copy.txt")), Md5OfFile(Local("text.txt")));
}

TEST_F(DownloadTest, EndStatesOfUnusualReplies)
{
    const std::string url = Stored("empty.bin", 0);
    {
        tagTaskInfo task(Local("empty-copy.bin"), 0, 0, 0);
        task.strUrl = url;
        task.strHeader = DownloadHeader();
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
        EXPECT_EQ(task.GetTaskState(), STATUS_SUCC);
        EXPECT_EQ(SizeOf(Local("empty-copy.bin")), 0);
    }
    {
        // An error status: its code is the answer, the body is not the file.
        tagTaskInfo task(Local("missing-copy.bin"), 0, 0, 0);
        task.strUrl = m_cloud.HttpUrl() + "/storage/downloadFileServlet?contentID=200000";
        task.strHeader = DownloadHeader();
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
        EXPECT_EQ(task.GetTaskState(), STATUS_FAILED);
        EXPECT_EQ(task.GetResponse(), "404");
        EXPECT_EQ(SizeOf(Local("missing-copy.bin")), 0);
    }
    {
        // No server: the request could not be made.
        tagTaskInfo task(Local("nohost.bin"), 0, 0, 0);
        task.strUrl = "http://no-such-host.invalid/file";
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), ERR_HTTPX_WEB_BREAK);
        EXPECT_EQ(task.GetTaskState(), STATUS_FAILED | STATUS_ABORTED | STATUS_DOWNLOAD);
        EXPECT_EQ(task.GetResponse(), "-10");
    }
    {
        // A local file that cannot be opened ends the record before any request.
        tagTaskInfo task(m_dir.Path(), 0, 0, 0);
        task.strUrl = url;
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), -1);
        EXPECT_EQ(task.GetTaskState(), STATUS_FAILED);
        EXPECT_TRUE(task.WaitTaskEvent(0));
    }
}

// The servlet answers a 206 only to one range of bytes it holds: a Range it does not serve (a suffix,
// several ranges, another unit, a malformed one) and any range of an empty file are ignored, and the
// whole file comes with a 200, as from servers that ignore ranges.
TEST_F(DownloadTest, ARangeTheServletDoesNotServeBringsTheWholeFile)
{
    struct Case
    {
        const char* range;
        long long size;
    };
    int index = 0;
    for (const Case& c : {Case{"bytes=-100", 3000}, Case{"bytes=0-9,20-29", 3000}, Case{"items=0-9", 3000},
                          Case{"bytes=9-0", 3000}, Case{"bytes=0-", 0}, Case{"bytes=0-99", 0}}) {
        SCOPED_TRACE(std::string(c.range) + " of " + std::to_string(c.size) + " bytes");
        const std::string name = "range-" + std::to_string(++index) + ".bin";
        const std::string url = Stored(name, c.size);
        tagTaskInfo task(Local("copy-" + name), 0, 0, 0);
        task.strUrl = url;
        task.strHeader = DownloadHeader() + "Range: " + c.range + "\r\n";
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
        EXPECT_EQ(task.GetResponse(), "200");
        EXPECT_TRUE(task.GetTaskState() & STATUS_SUCC) << std::hex << task.GetTaskState();
        EXPECT_EQ(testsupport::ReadFile(Local("copy-" + name)), testsupport::ReadFile(Local(name)));
    }
}

// A reply without a length (a chunked body) is read to its end: the whole body lands in the file when
// the body ended cleanly, and a body cut before its last chunk is a failure.
TEST_F(DownloadTest, BodyWithoutALengthIsReadToItsEnd)
{
    const std::string first(70000, 'a');
    const std::string second(5000, 'b');
    std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (const std::string* chunk : {&first, &second}) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk->size());
        chunked += size + *chunk + "\r\n";
    }
    {
        RawReplyServer server(chunked + "0\r\n\r\n");
        tagTaskInfo task(Local("chunked.bin"), 0, 0, 0);
        task.strUrl = server.Url();
        EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
        EXPECT_EQ(task.GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD);
        EXPECT_EQ(Done(task), first.size() + second.size());
        EXPECT_EQ(testsupport::ReadFile(Local("chunked.bin")), first + second);
    }
    {
        RawReplyServer server(chunked); // the closing chunk never comes
        tagTaskInfo task(Local("chunked-cut.bin"), 0, 0, 0);
        task.strUrl = server.Url();
        CHttpX::SyncDownLoadHttpFileEx(&task, "GET");
        EXPECT_TRUE(task.GetTaskState() & STATUS_FAILED) << std::hex << task.GetTaskState();
        EXPECT_FALSE(task.GetTaskState() & STATUS_SUCC) << std::hex << task.GetTaskState();
    }
}

TEST_F(DownloadTest, StoppedDownloadKeepsThePause)
{
    const std::string url = Stored("stop.bin", 1 << 20);
    tagTaskInfo task(Local("stop-copy.bin"), 0, 0, 0);
    task.strUrl = url;
    task.strHeader = DownloadHeader();
    {
        std::lock_guard lock(task.csStatus);
        task.uStatus |= STATUS_PAUSE;
    }
    ASSERT_EQ(CHttpX::AsyncDownLoadHttpFile(&task), 0);
    EXPECT_EQ(WaitEnd(task), STATUS_PAUSE);
    EXPECT_EQ(Done(task), 0u);
}

TEST_F(DownloadTest, FullDiskIsReported)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const std::string url = Stored("full.bin", 100000);
    tagTaskInfo task("/dev/full", 0, 0, 0);
    task.strUrl = url;
    task.strHeader = DownloadHeader();
    EXPECT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
    EXPECT_EQ(task.GetTaskState(), STATUS_FAILED | STATUS_DISK_FULL);
}

} // namespace
