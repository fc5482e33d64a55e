// Fixture of the transfer integration tests: a local cloud with the demo account, the client pointed at
// it (sdkconfig.ini, CA bundle) and signed in by the hand-over (CAas::SetTokenInfo re-initialises every
// server class, CIUploadAndDownload among them), a private folder for local files, and helpers that
// play the parts the service library does not own: making test files, uploading one whole through the
// first step and the transport, and asking the cloud (control routes) what it stored. Every test ends
// by searching the library's logs and the cloud's log for the session token.
#pragma once

#include "ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IUploadAndDownload.h"
#include "service/IConfig.h"
#include "support/Http.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace servertest {

class TransferCloud : public testsupport::LocalCloudTest
{
protected:
    // A whole transfer may take long under the sanitizers; a hang still ends the test.
    static constexpr unsigned long kWaitMs = 600000;

    // How the cloud is started; a test fixture may ask for settings of its own.
    virtual testsupport::LocalCloudOptions CloudOptions() const { return {}; }

    void SetUp() override
    {
        ASSERT_TRUE(m_cloud.Start(CloudOptions()));
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, ConfigDir(), {{"Channel", "3100"}}).empty());
        CIConfig::InitConfigParam(nullptr);
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
        m_token = m_cloud.IssueToken();
        ASSERT_FALSE(m_token.empty());
        RememberSecret(m_token);
        CAas::SetLoginType(0);
        const auto config = CIConfig::GetConfigParam();
        CAas::InitAas("", config->AasServer, config->ThirdLoginHttp, config->ThirdLoginHttps, 0);
        CAas::SetTokenInfo(m_cloud.Account(), m_token, "PC-DEV-1");
    }

    void TearDown() override
    {
        for (const std::string& hit : SecretsInLogs({m_cloud.LogFile()}))
            ADD_FAILURE() << "a log holds a secret: " << hit;
        CHttpX::ShutDown();
        LocalCloudTest::TearDown();
    }

    std::string Local(const std::string& name) const { return m_dir.File(name); }

    // Pseudo-random bytes (incompressible), the same for the same seed.
    static std::string RandomBytes(size_t size, unsigned seed)
    {
        std::string data(size, '\0');
        unsigned long long state = 0x9E3779B97F4A7C15ULL * (seed + 1);
        for (char& c : data) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = static_cast<char>(state);
        }
        return data;
    }

    std::string MakeFile(const std::string& name, const std::string& data) const
    {
        std::ofstream(Local(name), std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        return Local(name);
    }

    static std::string Md5OfFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
        std::vector<char> buffer(1 << 20);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(in.gcount()));
        }
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx.get(), md, &length);
        std::string hex;
        char digit[3];
        for (unsigned int i = 0; i < length; ++i) {
            std::snprintf(digit, sizeof digit, "%02X", md[i]);
            hex += digit;
        }
        return hex;
    }

    static long long SizeOf(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        return in ? static_cast<long long>(in.tellg()) : -1;
    }

    std::string BlobPath(const std::string& md5) const
    {
        return m_cloud.DataDir() + "/blobs/" + md5.substr(0, 2) + "/" + md5;
    }

    Json::Value Control(const std::string& method, const std::string& path,
                        const Json::Value* body = nullptr) const
    {
        testsupport::HttpRequest request;
        request.method = method;
        request.url = m_cloud.HttpUrl() + path;
        request.headers = {"X-LocalCloud-Control-Token: " + m_cloud.ControlToken(),
                           "Content-Type: application/json"};
        if (body)
            request.body = Json::writeString(Json::StreamWriterBuilder(), *body);
        const testsupport::HttpReply reply = m_cloud.Send(request);
        Json::Value answer;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string error;
        reader->parse(reply.body.data(), reply.body.data() + reply.body.size(), &answer, &error);
        return answer;
    }

    // What the cloud holds under that name in the root folder.
    Json::Value FindContent(const std::string& name) const
    {
        Json::Value in;
        in["account"] = m_cloud.Account();
        in["name"] = name;
        return Control("POST", "/localcloud/control/contents/find", &in);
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
    std::string m_token;
};

} // namespace servertest
