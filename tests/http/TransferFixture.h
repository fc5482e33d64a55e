// Fixture of the transfer tests: a local cloud with a session of the demo account, the transport
// trusting its CA, a private folder for local files, and helpers that play the parts of the system the
// transport does not own: the first upload step (an upload task, through a control route), the
// transfer header blocks the cloud-disk class builds, and looking up what the cloud stored.
#pragma once

#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "support/Json.h"
#include "support/LocalCloud.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

inline bool TaskFileOpen(tagTaskInfo& task)
{
    std::lock_guard lock(task.csFile);
    return task.hFile != tagTaskInfo::kInvalidFile;
}

struct UploadTarget
{
    std::string taskId;
    std::string url;
};

class TransferTest : public LocalCloudTest
{
protected:
    // One whole transfer may take long under the sanitizers; a hang still ends the test.
    static constexpr unsigned long kTransferWaitMs = 600000;

    // Level 2 logs each request's headers: the tests read the parts' range lines there.
    LocalCloudOptions CloudOptions() const override { return {.extraArgs = {"--log-level", "2"}}; }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LocalCloudTest::SetUp());
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
        CHttpX::InitHttpX("", "", "", "", HTTPX_ACCESS_DIRECT);
        m_token = m_cloud.IssueToken();
        ASSERT_FALSE(m_token.empty());
    }
    void TearDown() override
    {
        CHttpX::ShutDown();
        LocalCloudTest::TearDown();
    }

    // (Range, Content-Length) of every request the cloud logged for `path`, in order. Stops the cloud
    // first, so that the log is complete.
    std::vector<std::pair<std::string, std::string>> LoggedRequests(const std::string& path)
    {
        EXPECT_TRUE(m_cloud.Stop());
        std::ifstream in(m_cloud.LogFile());
        std::vector<std::pair<std::string, std::string>> requests;
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("    > ", 0) != 0) {
                inside = line.find(" " + path) != std::string::npos;
                if (inside)
                    requests.emplace_back();
                continue;
            }
            if (!inside)
                continue;
            const std::string header = line.substr(6);
            if (header.rfind("Range: ", 0) == 0)
                requests.back().first = header.substr(7);
            else if (header.rfind("Content-Length: ", 0) == 0)
                requests.back().second = header.substr(16);
        }
        return requests;
    }

    std::string Local(const std::string& name) const { return m_dir.File(name); }

    // A file of `size` bytes: pseudo-random (incompressible), or repetitive text when compressible.
    std::string MakeFile(const std::string& name, long long size, bool compressible = false,
                         unsigned seed = 1)
    {
        const std::string path = Local(name);
        std::ofstream out(path, std::ios::binary);
        std::vector<char> chunk(1 << 20);
        unsigned long long state = 0x9E3779B97F4A7C15ULL * seed;
        for (long long written = 0; written < size;) {
            const size_t n = static_cast<size_t>(
                std::min<long long>(size - written, static_cast<long long>(chunk.size())));
            for (size_t i = 0; i < n; ++i) {
                if (compressible) {
                    chunk[i] = static_cast<char>(
                        "line of text 0123456789\n"[(written + static_cast<long long>(i)) % 24]);
                } else {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    chunk[i] = static_cast<char>(state);
                }
            }
            out.write(chunk.data(), static_cast<std::streamsize>(n));
            written += static_cast<long long>(n);
        }
        return path;
    }

    static std::string Md5OfFile(const std::string& path) { return testsupport::Md5OfFile(path); }
    static long long SizeOf(const std::string& path) { return testsupport::SizeOf(path); }

    Json::Value Control(const std::string& path, const Json::Value& body)
    {
        return ParseJson(m_cloud.Control("POST", path, JsonText(body)).body);
    }

    // The first upload step's outcome for one file of the root folder.
    UploadTarget CreateTask(const std::string& name, long long size, const std::string& md5,
                            bool https = false)
    {
        Json::Value in;
        in["account"] = m_cloud.Account();
        in["name"] = name;
        in["size"] = static_cast<Json::Int64>(size);
        in["digest"] = md5;
        const Json::Value answer = Control("/localcloud/control/uploadtasks", in);
        EXPECT_EQ(answer.get("result", -1).asInt(), 0) << answer;
        return {answer.get("task_id", "").asString(),
                answer.get(https ? "upload_url_https" : "upload_url", "").asString()};
    }

    Json::Value FindContent(const std::string& name)
    {
        Json::Value in;
        in["account"] = m_cloud.Account();
        in["name"] = name;
        return Control("/localcloud/control/contents/find", in);
    }

    // The transfer header of an upload, line by line as the cloud-disk class builds it.
    std::string UploadHeader(const std::string& name, long long start, long long end, long long size,
                             const std::string& taskId, long long contentLength) const
    {
        return "Content-Type: name=" + name + "\r\n" + BasicAuthHeader(m_cloud.Account(), m_token, false) +
               "\r\nrangeType: 0\r\nRange: bytes=" + std::to_string(start) + "-" + std::to_string(end) +
               "\r\ncontentSize: " + std::to_string(size) + "\r\nUploadtaskID: " + taskId +
               "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n";
    }

    // The session header block of a download (the class block's Authorization line).
    std::string DownloadHeader() const
    {
        return "Accept: text/xml, */*\r\n" + BasicAuthHeader(m_cloud.Account(), m_token, true) + "\r\n";
    }

    std::string BlobPath(const std::string& md5) const
    {
        return m_cloud.DataDir() + "/blobs/" + md5.substr(0, 2) + "/" + md5;
    }

    // Uploads a local file whole and returns its download address ("" on failure).
    std::string UploadWhole(const std::string& name)
    {
        const std::string path = Local(name);
        const long long size = SizeOf(path);
        const UploadTarget target = CreateTask(name, size, Md5OfFile(path));
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = target.url;
        task.strHeader = UploadHeader(name, 0, size > 0 ? size - 1 : 0, size, target.taskId, size);
        if (CHttpX::AsyncUploadHttpFile(&task) != 0 || !task.WaitTaskEvent(kTransferWaitMs) ||
            task.GetTaskState() != (STATUS_SUCC | STATUS_UPLOAD))
            return {};
        return FindContent(name).get("download_url", "").asString();
    }

    static unsigned WaitEnd(tagTaskInfo& task)
    {
        EXPECT_TRUE(task.WaitTaskEvent(kTransferWaitMs));
        return task.GetTaskState();
    }

    static uint64_t Done(tagTaskInfo& task)
    {
        std::lock_guard lock(task.csProgress);
        return task.ullDoneSize;
    }

    TempDir m_dir;
    std::string m_token;
};

} // namespace testsupport
