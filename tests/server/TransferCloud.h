// Fixture of the transfer integration tests: a local cloud with the demo account, the client pointed at
// it and signed in by the hand-over (SignedInCloudTest; CAas::SetTokenInfo re-initialises every server
// class, CIUploadAndDownload among them), a private folder for local files, and helpers that
// play the parts the service library does not own: making test files, uploading one whole through the
// first step and the transport, and asking the cloud (control routes) what it stored. Every test ends
// by searching the library's logs and the cloud's log for the session token.
#pragma once

#include "support/SignedInCloud.h"

#include "inc/http/TaskInfo.h"
#include "inc/server/src/IUploadAndDownload.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace servertest {

class TransferCloud : public SignedInCloudTest
{
protected:
    // A whole transfer may take long under the sanitizers; a hang still ends the test.
    static constexpr unsigned long kWaitMs = 600000;

    std::string Local(const std::string& name) const { return m_dir.File(name); }

    std::string MakeFile(const std::string& name, const std::string& data) const
    {
        std::ofstream(Local(name), std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        return Local(name);
    }

    static std::string Md5OfFile(const std::string& path) { return testsupport::Md5OfFile(path); }
    static long long SizeOf(const std::string& path) { return testsupport::SizeOf(path); }

    std::string BlobPath(const std::string& md5) const
    {
        return m_cloud.DataDir() + "/blobs/" + md5.substr(0, 2) + "/" + md5;
    }

    // What the cloud holds under that name in the root folder.
    Json::Value FindContent(const std::string& name) const
    {
        Json::Value in;
        in["account"] = m_cloud.Account();
        in["name"] = name;
        return Control("POST", "/localcloud/control/contents/find", in);
    }

    // The first upload step for one local file into the root folder (blocking, as the engine does).
    int FirstStep(const std::string& name, const std::string& path, tagPcUploadFileRequestRet& ret) const
    {
        tagPcUploadFileRequestParam param;
        param.ownerMSISDN = m_cloud.Account();
        param.fileCount = "1";
        param.totalSize = std::to_string(SizeOf(path));
        tagUploadContentInfo info;
        info.contentName = name;
        info.contentSize = param.totalSize;
        info.digest = Md5OfFile(path);
        param.uploadContentList = {info};
        return CIUploadAndDownload::PcUploadFileRequest(param, ret, false);
    }

    // The transfer header of an upload of size bytes, as the engine asks for it.
    std::string UploadHeader(const std::string& name, const std::string& taskId, long long size) const
    {
        tagMakeUploadFileHttpHeaderParam param;
        param.account = m_cloud.Account();
        param.name = name;
        param.rangeStart = "0";
        param.rangeEnd = std::to_string(size > 0 ? size - 1 : 0);
        param.contentSize = std::to_string(size);
        param.uploadTaskID = taskId;
        param.contentLength = std::to_string(size);
        tagMakeUploadFileHttpHeaderRet ret;
        EXPECT_EQ(CIUploadAndDownload::MakeUploadFileHttpHeader(param, ret), 0);
        return ret.header;
    }

    // First step and whole-file transfer; the content id the cloud gave the file ("" on failure).
    std::string UploadWhole(const std::string& name, const std::string& path)
    {
        tagPcUploadFileRequestRet ret;
        if (FirstStep(name, path, ret) != 0 || ret.newContentIDList.size() != 1)
            return {};
        if (ret.newContentIDList[0].isNeedUpload) {
            tagTaskInfo task(path, 0, 1, 0);
            task.strUrl = ret.redirectionUrl;
            task.strHeader = UploadHeader(name, ret.uploadTaskID, SizeOf(path));
            if (CHttpX::AsyncUploadHttpFile(&task) != 0 || !task.WaitTaskEvent(kWaitMs) ||
                task.GetTaskState() != (STATUS_SUCC | STATUS_UPLOAD))
                return {};
        }
        return FindContent(name).get("content_id", "").asString();
    }

    testsupport::TempDir m_dir;
};

} // namespace servertest
