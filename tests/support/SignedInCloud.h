// The fixture of the integration tests that start signed in: a local cloud with the demo account, the
// client pointed at it (ClientCloudTest: sdkconfig.ini, the marketing server's MarketUrl included, and
// the CA) and signed in by the hand-over (CAas::SetTokenInfo), which re-initialises every server class.
// Control routes of the local cloud are reached with JSON in and out. At the end every log, the local
// cloud's included, is searched for the session token.
#pragma once

#include "support/ClientCloud.h"

#include "inc/server/src/Aas.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace servertest {

class SignedInCloudTest : public ClientCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientCloudTest::SetUp());
        m_token = m_cloud.IssueToken();
        ASSERT_FALSE(m_token.empty());
        RememberSecret(m_token);
        CAas::SetLoginType(0);
        const auto config = CIConfig::GetConfigParam();
        CAas::InitAas("", config->AasServer, config->ThirdLoginHttp, config->ThirdLoginHttps, 0);
        CAas::SetTokenInfo(m_cloud.Account(), m_token, "PC-DEV-1");
    }

    // A control route: POST with a JSON body, or GET without one; the answer parsed (null on failure).
    Json::Value Control(const std::string& method, const std::string& path,
                        const Json::Value& body = {}) const
    {
        const testsupport::HttpReply reply =
            m_cloud.Control(method, path, body.isNull() ? std::string() : testsupport::JsonText(body));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        bool parsed = false;
        const Json::Value answer = testsupport::ParseJson(reply.body, &parsed);
        EXPECT_TRUE(parsed) << reply.body;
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
