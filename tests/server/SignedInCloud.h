// The fixture of the timeline, operation-log and marketing integration tests: a local cloud with the
// demo account, the client's sdkconfig.ini pointed at it (the marketing server's MarketUrl included),
// and the client signed in by the hand-over (CAas::SetTokenInfo), which re-initialises every server
// class. Control routes of the local cloud are reached with JSON in and out. At the end every log, the
// local cloud's included, is searched for the session token.
#pragma once

#include "ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "service/IConfig.h"
#include "support/Http.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

namespace servertest {

class SignedInCloudTest : public testsupport::LocalCloudTest
{
protected:
    void SetUp() override
    {
        LocalCloudTest::SetUp();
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

    // A control route: POST with a JSON body, or GET without one; the answer parsed (null on failure).
    Json::Value Control(const std::string& method, const std::string& path, const Json::Value& body = {})
    {
        testsupport::HttpRequest request;
        request.method = method;
        request.url = m_cloud.HttpUrl() + path;
        request.headers = {"X-LocalCloud-Control-Token: " + m_cloud.ControlToken()};
        if (!body.isNull()) {
            Json::StreamWriterBuilder writer;
            request.body = Json::writeString(writer, body);
        }
        const testsupport::HttpReply reply = testsupport::HttpSend(request);
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        Json::Value answer;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const char* begin = reply.body.data();
        EXPECT_TRUE(reader->parse(begin, begin + reply.body.size(), &answer, nullptr)) << reply.body;
        return answer;
    }

    // Signs in a second account and returns its token ("" on failure).
    std::string OtherAccount(const std::string& account)
    {
        if (!m_cloud.AddAccount(account, "other-pw"))
            return {};
        const std::string token = m_cloud.IssueToken(account);
        RememberSecret(token);
        return token;
    }

    std::string m_token;
};

} // namespace servertest
