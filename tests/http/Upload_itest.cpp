// Uploads of CHttpX against the local cloud's byte-upload servlet: the whole-file upload on its own
// thread and the ranged upload in 61440-byte parts, with their final states, pause, gzip packing and
// the failures the owner must be able to tell apart.
#include "inc/http/TaskFile.h"
#include "platform/core/Folders.h"
#include "tests/http/TcpRelay.h"
#include "tests/http/TransferFixture.h"

#include <dirent.h>
#include <unistd.h>

namespace {

using testsupport::UploadTarget;

class UploadTest : public testsupport::TransferTest
{
};

TEST_F(UploadTest, WholeFileOf100MiBEndsConfirmedAndTheBlobHasItsDigest)
{
    constexpr long long kSize = 100LL << 20;
    const std::string path = MakeFile("big.bin", kSize);
    const std::string md5 = Md5OfFile(path);
    const UploadTarget target = CreateTask("big.bin", kSize, md5);

    tagTaskInfo task(path, 0, 1, 0);
    task.strUrl = target.url;
    task.strHeader = UploadHeader("big.bin", 0, kSize - 1, kSize, target.taskId, kSize);
    ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&task), 0);
    EXPECT_EQ(WaitEnd(task), STATUS_SUCC | STATUS_UPLOAD);
    EXPECT_EQ(task.GetResponse(), "0");
    EXPECT_EQ(Done(task), static_cast<uint64_t>(kSize));
    EXPECT_EQ(task.hFile, tagTaskInfo::kInvalidFile);

    EXPECT_EQ(FindContent("big.bin").get("digest", "").asString(), md5);
    EXPECT_EQ(Md5OfFile(BlobPath(md5)), md5);
}

TEST_F(UploadTest, RangedUploadSendsThePartsAndAClosingEmptyPart)
{
    constexpr long long kSize = 3 * 61440;
    const std::string path = MakeFile("three.bin", kSize);
    const std::string md5 = Md5OfFile(path);
    const UploadTarget target = CreateTask("three.bin", kSize, md5, true);

    tagTaskInfo task(path, 0, 1, 0);
    task.strUrl = target.url; // over HTTPS, trusted through the CA setting
    task.strHeader = UploadHeader("three.bin", 0, 0, kSize, target.taskId, 0);
    ASSERT_EQ(CHttpX::AsyncUploadFilePartially(&task), 0);
    EXPECT_EQ(WaitEnd(task), STATUS_SUCC);
    EXPECT_EQ(Done(task), static_cast<uint64_t>(kSize));
    EXPECT_EQ(Md5OfFile(BlobPath(md5)), md5);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"bytes=0-61440", "61440"},
        {"bytes=61440-122880", "61440"},
        {"bytes=122880-184320", "61440"},
        {"bytes=184320-184320", "0"},
    };
    EXPECT_EQ(LoggedRequests("/storage/uploadFileServlet"), expected);
}

TEST_F(UploadTest, RangedUploadOfAnUnevenFileEndsWithItsShortPart)
{
    constexpr long long kSize = 2 * 61440 + 1000;
    const std::string path = MakeFile("uneven.bin", kSize);
    const std::string md5 = Md5OfFile(path);
    const UploadTarget target = CreateTask("uneven.bin", kSize, md5);
    tagTaskInfo task(path, 0, 1, 0);
    task.strUrl = target.url;
    task.strHeader = UploadHeader("uneven.bin", 0, 0, kSize, target.taskId, 0);
    ASSERT_EQ(CHttpX::AsyncUploadFilePartially(&task), 0);
    EXPECT_EQ(WaitEnd(task), STATUS_SUCC);
    EXPECT_EQ(Md5OfFile(BlobPath(md5)), md5);
    const auto requests = LoggedRequests("/storage/uploadFileServlet");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back(), std::make_pair(std::string("bytes=122880-123880"), std::string("1000")));
}

TEST_F(UploadTest, PackedUploadsArriveUnpackedWhole)
{
    // Compressible data: a packed ranged part covers up to three raw parts and the upload advances by
    // what each part covered.
    constexpr long long kSize = 700000;
    for (const bool ranged : {false, true}) {
        SCOPED_TRACE(ranged ? "ranged" : "whole");
        const std::string name =
            (ranged ? "packed-ranged-" : "packed-whole-") + std::to_string(getpid()) + ".txt";
        const std::string path = MakeFile(name, kSize, true);
        const std::string md5 = Md5OfFile(path);
        const UploadTarget target = CreateTask(name, kSize, md5);
        tagTaskInfo task(path, 0, 1, 0);
        task.bGzip = true;
        task.strUrl = target.url;
        task.strHeader = UploadHeader(name, 0, kSize - 1, kSize, target.taskId, kSize);
        ASSERT_EQ(ranged ? CHttpX::AsyncUploadFilePartially(&task) : CHttpX::AsyncUploadHttpFile(&task), 0);
        EXPECT_EQ(WaitEnd(task), ranged ? STATUS_SUCC : (STATUS_SUCC | STATUS_UPLOAD));
        EXPECT_EQ(FindContent(name).get("digest", "").asString(), md5);
        EXPECT_EQ(Md5OfFile(BlobPath(md5)), md5);
        EXPECT_EQ(SizeOf(path), kSize); // the local file itself is left as it was
    }
    // The packed copy of the whole-file upload is gone.
    DIR* dir = opendir(plat::Folders::TempDir().c_str());
    ASSERT_NE(dir, nullptr);
    for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir))
        EXPECT_NE(std::string(entry->d_name).rfind("packed-whole-" + std::to_string(getpid()), 0), 0u)
            << entry->d_name;
    closedir(dir);
}

TEST_F(UploadTest, PauseMidUploadKeepsThePauseAndSignals)
{
    constexpr long long kSize = 64LL << 20;
    const std::string path = MakeFile("paused.bin", kSize);
    const std::string md5 = Md5OfFile(path);
    // Two owners' ways to stop: adding the bit, and the engine's cancel (status 4, file closed).
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "pause bit");
        testsupport::TcpRelay relay(m_cloud.HttpPort());
        relay.HoldUpstreamAfter(4 << 20); // the upload stalls mid-way until the owner stopped it
        const UploadTarget target = CreateTask("paused.bin", kSize, md5);
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = "http://127.0.0.1:" + std::to_string(relay.Port()) + "/storage/uploadFileServlet";
        task.strHeader = UploadHeader("paused.bin", 0, kSize - 1, kSize, target.taskId, kSize);
        ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&task), 0);
        for (int waits = 0; Done(task) == 0; ++waits) {
            ASSERT_FALSE(task.WaitTaskEvent(20)) << "ended before it was stopped";
            ASSERT_LT(waits, 3000);
        }
        if (cancel) {
            task.SetStatus(STATUS_PAUSE);
        } else {
            std::lock_guard lock(task.csStatus);
            task.uStatus |= STATUS_PAUSE;
        }
        relay.Release();
        EXPECT_EQ(WaitEnd(task), STATUS_PAUSE);
        EXPECT_LT(Done(task), static_cast<uint64_t>(kSize));
        EXPECT_FALSE(testsupport::TaskFileOpen(task));
    }
    EXPECT_EQ(FindContent("paused.bin").get("result", 0).asInt(), 204029400); // nothing was stored
}

TEST_F(UploadTest, EmptyFileEndsInAFinalState)
{
    const std::string md5 = "D41D8CD98F00B204E9800998ECF8427E";
    for (const bool ranged : {false, true}) {
        SCOPED_TRACE(ranged ? "ranged" : "whole");
        const std::string name = ranged ? "empty-ranged.txt" : "empty-whole.txt";
        const std::string path = MakeFile(name, 0);
        const UploadTarget target = CreateTask(name, 0, md5);
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = target.url;
        task.strHeader = UploadHeader(name, 0, 0, 0, target.taskId, 0);
        ASSERT_EQ(ranged ? CHttpX::AsyncUploadFilePartially(&task) : CHttpX::AsyncUploadHttpFile(&task), 0);
        EXPECT_EQ(WaitEnd(task), ranged ? STATUS_SUCC : (STATUS_SUCC | STATUS_UPLOAD));
        EXPECT_EQ(FindContent(name).get("size", -1).asInt(), 0) << FindContent(name);
    }
}

TEST_F(UploadTest, FailuresEndTheRecordWithWhatWentWrong)
{
    const std::string path = MakeFile("bad.bin", 5000);
    {
        // The server refuses the bytes (digest mismatch): its code is the answer.
        const UploadTarget target = CreateTask("bad.bin", 5000, std::string(32, 'A'));
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = target.url;
        task.strHeader = UploadHeader("bad.bin", 0, 4999, 5000, target.taskId, 5000);
        ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&task), 0);
        EXPECT_EQ(WaitEnd(task), STATUS_FAILED);
        EXPECT_EQ(task.GetResponse(), "204029402");
    }
    {
        // The size changed since the owner took it: nothing is sent.
        const UploadTarget target = CreateTask("bad.bin", 4000, Md5OfFile(path));
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = target.url;
        task.strHeader = UploadHeader("bad.bin", 0, 3999, 4000, target.taskId, 4000);
        task.ullTotalSize = 4000;
        ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&task), 0);
        EXPECT_EQ(WaitEnd(task), STATUS_SIZE_CHANGED | STATUS_UPLOAD);
    }
    {
        // The local file is missing: the record ended at construction and stays ended.
        tagTaskInfo task(Local("missing.bin"), 0, 1, 0);
        EXPECT_TRUE(task.WaitTaskEvent(0)); // signalled by the record itself
        task.strUrl = m_cloud.HttpUrl() + "/storage/uploadFileServlet";
        ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&task), 0);
        EXPECT_EQ(WaitEnd(task), STATUS_FAILED | STATUS_UPLOAD); // and again by the transfer's end
        tagTaskInfo ranged(Local("missing.bin"), 0, 1, 0);
        EXPECT_EQ(CHttpX::AsyncUploadFilePartially(&ranged), -1);
        EXPECT_EQ(ranged.GetTaskState(), STATUS_FAILED);
    }
    {
        // A part the server answers with an error code ends the ranged upload.
        ASSERT_TRUE(
            m_cloud.Fault({.path = "/storage/uploadFileServlet", .action = "result", .resultCode = 9}));
        const UploadTarget target = CreateTask("bad.bin", 5000, Md5OfFile(path));
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = target.url;
        task.strHeader = UploadHeader("bad.bin", 0, 0, 5000, target.taskId, 0);
        ASSERT_EQ(CHttpX::AsyncUploadFilePartially(&task), 0);
        EXPECT_EQ(WaitEnd(task), STATUS_FAILED);
    }
    {
        // No server at all: the request could not be made.
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = "http://no-such-host.invalid/storage/uploadFileServlet";
        ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&task), 0);
        EXPECT_EQ(WaitEnd(task), STATUS_FAILED | STATUS_UPLOAD);
        EXPECT_EQ(task.GetResponse(), "-10");
    }
}

} // namespace
