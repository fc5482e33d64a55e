// The fixture of the program's tests against the marketing server: a local cloud with the demo account,
// the SDK initialised and signed in as the program leaves it after the sign-in (g_CurUser holding the
// account), and the cloud's control routes with JSON in and out.
#pragma once

#include "Public/inc/Untils/StringConvert.h"
#include "support/ClientCloud.h"
#include "support/Json.h"

#include "app/LoginUserInfo.h"
#include "inc/server/src/Aas.h"
#include "sdk/KestrelSdk.h"

#include <gtest/gtest.h>

namespace apptest {

class MarketCloudTest : public servertest::ClientCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClientCloudTest::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        const std::string token = m_cloud.IssueToken();
        ASSERT_FALSE(token.empty());
        servertest::RememberSecret(token);
        ASSERT_EQ(SetTokenInfo(m_cloud.Account(), token, "PC-APP-1"), 0);
        g_CurUser.strMobileNum = Utf8ToWide(m_cloud.Account());
    }
    void TearDown() override
    {
        CAas::SetAppSessionID("");
        ClientCloudTest::TearDown();
    }

    Json::Value Control(const std::string& method, const std::string& path,
                        const Json::Value& body = {}) const
    {
        const testsupport::HttpReply reply =
            m_cloud.Control(method, path, body.isNull() ? std::string() : testsupport::JsonText(body));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
    }
    // How often the cloud has recorded a click on the message, or a finish of the mission.
    int Stat(const char* kind, const std::string& id) const
    {
        return Control("GET", "/localcloud/control/market/stats?account=" + m_cloud.Account())[kind]
            .get(id, 0)
            .asInt();
    }
};

} // namespace apptest
