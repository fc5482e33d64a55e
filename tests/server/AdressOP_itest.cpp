// The open platform against the local cloud over loopback: both sides read one sdkconfig.ini with the
// shipped application pair, so the local cloud checks every signature with the client's own settings.
// The token exchange stores its pair; groups and contacts come back signed with the access secret (a
// search text holding "&" and "=" arrives intact); a wrong secret is refused; a once-value counts once;
// a group of the wrong JSON type still completes the caller's function; the open-interface session is
// accepted or refused by its MD5 signature. Both sides' logs are searched for every secret at the end.
#include "LoginProbe.h"
#include "PortalCloud.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/IAuth.h"
#include "inc/server/src/PinyinDict.h"
#include "inc/server/src/ServerCallBack.h"
#include "service/IConfig.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>

namespace {

using servertest::CDelivery;

// Drives the client's calls against a running local cloud, while control requests seed its
// accounts and address books and read its counters back. SetUp writes the settings and puts a
// ticket into the login singleton; a token exchange turns that into an access pair kept in the
// same singleton, and the list calls sign with that pair. So a test exchanges its token before it
// asks for groups or contacts. Started requests report through plain functions that know nothing
// of the running test, which is why their results cross over in these two file-level deliveries.
CDelivery<std::pair<int, tagAuthGetTokenRet>> g_token;
CDelivery<std::pair<int, tagGroupGetListRet>> g_groups;

// The record is copied into the pair, so the test can still read it after this function has
// returned to the dispatcher.
void OnToken(int result, const tagAuthGetTokenRet& ret)
{
    g_token.Put({result, ret});
}

void OnGroups(int result, const tagGroupGetListRet& ret)
{
    g_groups.Put({result, ret});
}

// Takes the text between the quotes after the name, without a JSON parser: it needs a string value
// written with no space around the colon and no escaped quote inside. A missing name gives an
// empty string.
std::string JsonField(const std::string& json, const std::string& name)
{
    const size_t at = json.find("\"" + name + "\":\"");
    if (at == std::string::npos)
        return {};
    // The 4 covers the two quotes around the name, the colon and the opening quote: "token" has 5
    // letters, so its value begins 9 characters after the match.
    const size_t begin = at + name.size() + 4;
    return json.substr(begin, json.find('"', begin) - begin);
}

class AdressOPCloud : public testsupport::LocalCloudTest
{
protected:
    // Names the domain in three places that must agree: the client's domain setting, the kind of
    // the portal session, and the key its token is stored under.
    static constexpr const char* kDomain = "weibo.open.example";

    // Level 3 logs bodies too, so the search for secrets covers everything the server saw.
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        return {.extraArgs = {"--log-level", "3"}};
    }

    // The cloud comes up first because the settings need its address and data directory, and the
    // ticket can be requested only from a running cloud.
    void SetUp() override
    {
        // A fatal assertion in the base leaves only the base's function; this wrapper makes SetUp
        // stop too.
        ASSERT_NO_FATAL_FAILURE(LocalCloudTest::SetUp());
        m_appKey = portaltest::ShippedSetting("PellowOPApp_key");
        m_appSecret = portaltest::ShippedSetting("PellowOPApp_secret");
        m_sessionSecret = portaltest::ShippedSetting("MoblieSessionApp_secret");
        m_createKey = portaltest::ShippedSetting("MoblieCreateApp_key");
        // The length check catches a setting that is absent or cut short here, before it could
        // show up as a puzzling signature refusal.
        for (const std::string* value : {&m_appKey, &m_appSecret, &m_sessionSecret, &m_createKey}) {
            ASSERT_EQ(value->size(), 32u);
            servertest::RememberSecret(*value);
        }
        // Both sides start with equal secrets; a test that wants a mismatch calls WriteSettings
        // again.
        ASSERT_TRUE(WriteSettings(m_appSecret, m_sessionSecret));
        CHttpX::StartUp();
        CHttpX::SetCaBundle(m_cloud.CaFile());
        m_ticket = Session(m_cloud.Account(), "st");
        ASSERT_FALSE(m_ticket.empty());
        // The exchange presents the ticket it finds in the login under this name.
        CLoginProbe::SetTokens({{"BrindleHao", m_ticket}});
        m_dictionary = m_folder.Path() + "/WINPY.TXT";
        // Two characters are enough to spell the one Chinese name used below.
        testsupport::WriteFile(m_dictionary, "张zhang\n三san\n");
        CPinyinDict::SetDefaultPath(m_dictionary);
    }

    // The logs are searched first, while the cloud and its log file are still there. gtest also
    // calls this after a SetUp that stopped early.
    void TearDown() override
    {
        for (const std::string& hit : servertest::SecretsInLogs({m_cloud.LogFile()}))
            ADD_FAILURE() << "a log holds a secret: " << hit;
        CPinyinDict::SetDefaultPath("");
        CHttpX::ShutDown();
        LocalCloudTest::TearDown();
    }

    // One settings file for both sides; the client may be given other secrets than the server's.
    bool WriteSettings(const std::string& clientAppSecret, const std::string& clientSessionSecret)
    {
        // The order of rows matters: the client's two secrets are replaced by position below.
        const std::vector<std::pair<std::string, std::string>> keys = {
            {"PellowOPApp_key", m_appKey},
            {"PellowOPApp_secret", m_appSecret},
            {"MoblieCreateApp_key", m_createKey},
            {"MoblieSessionApp_secret", m_sessionSecret},
            {"MoblieSessionUrl", m_cloud.HttpsUrl()},
            {"IWendleDomains", kDomain},
        };
        if (testsupport::WriteSdkConfig(m_cloud, m_cloud.DataDir(), keys).empty())
            return false;
        auto client = keys;
        // Rows 1 and 3 are the two secrets. A row inserted above them would make these lines
        // overwrite another setting and leave the secrets equal on both sides.
        client[1].second = clientAppSecret;
        client[3].second = clientSessionSecret;
        if (testsupport::WriteSdkConfig(m_cloud, servertest::ConfigDir(), client).empty())
            return false;
        // Comes after the client's file is written, so that a second call in the middle of a test
        // takes effect for the next request.
        CIConfig::InitConfigParam(nullptr);
        return true;
    }

    // A live session of the account of that kind ("st": an account-portal ticket).
    std::string Session(const std::string& account, const std::string& kind)
    {
        // A reply without a token gives an empty string, which SetUp checks for the ticket.
        const std::string token =
            JsonField(m_cloud
                          .Control("POST", "/localcloud/control/sessions",
                                   "{\"account\":\"" + account + "\",\"kind\":\"" + kind + "\"}")
                          .body,
                      "token");
        servertest::RememberSecret(token);
        return token;
    }

    ::testing::AssertionResult SetBook(const std::string& groups, const std::string& items)
    {
        // Both arguments are pasted in as they are, so they must already be JSON arrays.
        const auto reply = m_cloud.Control("POST", "/localcloud/control/addressbook",
                                           "{\"account\":\"" + m_cloud.Account() + "\",\"groups\":" + groups +
                                               ",\"items\":" + items + "}");
        // A 200 alone is not enough, as the cloud reports its own result in the body; the body
        // goes into the failure message.
        if (reply.status != 200 || reply.body.find("\"result\":0") == std::string::npos)
            return ::testing::AssertionFailure() << reply.status << " " << reply.body;
        return ::testing::AssertionSuccess();
    }

    // Signs in to the open platform; the pair is stored in the token store.
    ::testing::AssertionResult GetToken()
    {
        tagAuthGetTokenRet ret;
        // With no function given, the call waits for the reply and returns its result.
        const int result = CIAdressOP::authGetToken({}, ret, nullptr, nullptr);
        if (result != 0)
            return ::testing::AssertionFailure() << "authGetToken: " << result;
        servertest::RememberSecret(ret.access_token);
        servertest::RememberSecret(ret.access_secret);
        return ::testing::AssertionSuccess();
    }

    std::string Stat(const std::string& name)
    {
        const std::string body = m_cloud.Control("GET", "/localcloud/control/openplatform/stats").body;
        const size_t at = body.find("\"" + name + "\":");
        // Reads a single character, so it suits counters from 0 to 9. The 3 skips two quotes and
        // the colon; an unknown counter gives an empty string.
        return at == std::string::npos ? std::string() : body.substr(at + name.size() + 3, 1);
    }

    testsupport::TempDir m_folder;
    std::string m_appKey;
    std::string m_appSecret;
    std::string m_sessionSecret;
    // Goes out as the api_key of the session form, whose signature is made with m_sessionSecret.
    std::string m_createKey;
    std::string m_ticket;
    std::string m_dictionary;
};

TEST_F(AdressOPCloud, TokenIsStoredAndListsAreAcceptedWithIt)
{
    tagAuthGetTokenRet token;
    ASSERT_EQ(CIAdressOP::authGetToken({}, token, nullptr, nullptr), 0);
    servertest::RememberSecret(token.access_token);
    servertest::RememberSecret(token.access_secret);
    EXPECT_EQ(token.error_code, 0);
    EXPECT_GT(token.expire_time, 0);
    EXPECT_FALSE(token.access_token.empty());
    EXPECT_EQ(token.access_secret.size(), 32u);
    // The list calls take their pair from the login and not from the returned record, so the two
    // must match.
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("access_token"), token.access_token);
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("access_secret"), token.access_secret);

    // Ids and groups come both as numbers and as text. Contact 1 has no full name, and contact 3
    // belongs to no group.
    ASSERT_TRUE(SetBook(
        R"([{"groupId":"g1","isFake":0,"totalCount":2,"groupName":"Family","createTime":"20240101"},
            {"groupId":"g2","isFake":1,"totalCount":1,"groupName":"Work"}])",
        R"([{"contactId":1,"groups":[1],"familyName":"张","givenName":"三","mobile":["+86 138-0013-8000"]},
            {"contactId":"2","groups":["2"],"name":"a&b=c","workTel":["010-1234567"]},
            {"contactId":"3","name":"a b c","mobile":["13900000003"]}])"));

    tagGroupGetListRet groups;
    ASSERT_EQ(CIAdressOP::groupGetList({}, groups, nullptr, nullptr), 0);
    ASSERT_EQ(groups.groups.size(), 2u);
    EXPECT_EQ(groups.groups[0].groupName, "Family");
    EXPECT_EQ(groups.groups[1].isFake, 1);

    tagItemGetListRet all;
    ASSERT_EQ(CIAdressOP::itemGetList({}, all, nullptr, nullptr), 0);
    EXPECT_EQ(all.totalCount, 3);
    ASSERT_EQ(all.items.size(), 3u);
    // Joined from family and given name, then spelled by the small dictionary as "zhang" and
    // "san".
    EXPECT_EQ(all.items[0].name, "张三");
    EXPECT_EQ(all.items[0].szNameSpell, "zhangsan");
    // The digits are 8613800138000; the last eleven remain.
    EXPECT_EQ(all.items[0].mobile, (std::vector<std::string>{"13800138000"}));

    // The search text reaches the platform as it was typed: only the contact named so matches.
    tagItemGetListParam search;
    // Contact 3 is the decoy: a text cut at the "&" would leave "a", with which both names begin.
    search.matchHint = "a&b=c";
    tagItemGetListRet found;
    ASSERT_EQ(CIAdressOP::itemGetList(search, found, nullptr, nullptr), 0);
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0].contactId, "2");
    // The number was given as a work number; the reader lists it among the mobile numbers too.
    EXPECT_EQ(found.items[0].mobile, (std::vector<std::string>{"0101234567"}));

    tagItemGetListParam page;
    // Groups 1 and 2 hold contacts 1 and 2, so the total is 2. Offset 1 skips the first and one
    // row leaves contact 2: the total is counted before paging.
    page.groupIds = {"1", "2"};
    page.offset = "1";
    page.rowCount = "1";
    tagItemGetListRet paged;
    ASSERT_EQ(CIAdressOP::itemGetList(page, paged, nullptr, nullptr), 0);
    EXPECT_EQ(paged.totalCount, 2);
    ASSERT_EQ(paged.items.size(), 1u);
    EXPECT_EQ(paged.items[0].contactId, "2");
}

TEST_F(AdressOPCloud, StartedRequestsCompleteWithTheUserPointerAlsoForAGroupOfTheWrongType)
{
    // The dispatcher is handed a bare pointer; the kind registered for it tells which reader and
    // signature belong to it.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnToken), EN_IADRESSOP_AUTH_GETTOKEN);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnGroups), EN_IADRESSOP_GROUP_GETLIST);
    int user = 0;
    tagAuthGetTokenRet untouched;
    // Here 0 means started. The record passed in stays as it was, and the results arrive in the
    // delivery.
    ASSERT_EQ(CIAdressOP::authGetToken({}, untouched, &OnToken, &user), 0);
    const auto token = g_token.Take();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->first, 0);
    // The same address comes back, so user has to live until both deliveries are taken.
    EXPECT_EQ(token->second.pUser, &user);
    servertest::RememberSecret(token->second.access_token);
    servertest::RememberSecret(token->second.access_secret);
    EXPECT_TRUE(untouched.access_token.empty());
    // The pair is stored by the time the result is delivered, so the group request can be signed
    // with it.
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("access_token"), token->second.access_token);

    ASSERT_TRUE(SetBook(R"([{"groupId":"g1","isFake":"no","totalCount":[3]},{"groupId":"g2"}])", "[]"));
    tagGroupGetListRet groups;
    ASSERT_EQ(CIAdressOP::groupGetList({}, groups, &OnGroups, &user), 0);
    const auto delivered = g_groups.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.pUser, &user);
    // The odd group keeps its place, so g2 is still at index 1.
    ASSERT_EQ(delivered->second.groups.size(), 2u);
    EXPECT_EQ(delivered->second.groups[1].groupId, "g2");
}

TEST_F(AdressOPCloud, WrongSignaturesAndTokensAreRefused)
{
    // A working pair is fetched first, so the refusals below come from the signature and not from
    // a missing token.
    ASSERT_TRUE(GetToken());
    // The client's app secret is not the platform's.
    ASSERT_TRUE(WriteSettings(std::string(32, '0'), m_sessionSecret));
    tagAuthGetTokenRet token;
    EXPECT_EQ(CIAdressOP::authGetToken({}, token, nullptr, nullptr), 10012);
    tagGroupGetListRet groups;
    EXPECT_EQ(CIAdressOP::groupGetList({}, groups, nullptr, nullptr), 10012);
    // The platform's number is both returned and kept in the record.
    EXPECT_EQ(groups.error_code, 10012);
    tagItemGetListRet items;
    EXPECT_EQ(CIAdressOP::itemGetList({}, items, nullptr, nullptr), 10012);

    // The right app secret with a wrong access secret.
    ASSERT_TRUE(WriteSettings(m_appSecret, m_sessionSecret));
    // Set aside to be put back below; the success that follows shows that the refused calls did
    // not spoil the pair.
    const std::string accessSecret = CLogin::getLoginInstance()->GetTokenByDomain("access_secret");
    CLogin::getLoginInstance()->SetDomainToken("access_secret", "not-the-secret");
    tagGroupGetListRet wrongSecret;
    EXPECT_EQ(CIAdressOP::groupGetList({}, wrongSecret, nullptr, nullptr), 10012);
    CLogin::getLoginInstance()->SetDomainToken("access_secret", accessSecret);
    tagGroupGetListRet right;
    EXPECT_EQ(CIAdressOP::groupGetList({}, right, nullptr, nullptr), 0);

    // A refused exchange keeps the working pair.
    const std::string accessToken = CLogin::getLoginInstance()->GetTokenByDomain("access_token");
    CLogin::getLoginInstance()->SetDomainToken("BrindleHao", "NOT-A-TICKET");
    tagAuthGetTokenRet refused;
    // Another number than before: the signature is right this time, but the ticket is unknown.
    EXPECT_EQ(CIAdressOP::authGetToken({}, refused, nullptr, nullptr), 10014);
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("access_token"), accessToken);
}

// The request is built by hand because the client draws a new once-value for each request and so
// cannot repeat one.
TEST_F(AdressOPCloud, AOnceValueIsAcceptedOnce)
{
    ASSERT_TRUE(GetToken());
    CLogin* const login = CLogin::getLoginInstance();
    const std::string token = login->GetTokenByDomain("access_token");
    // Names in alphabetical order with raw values and nothing between the pairs, followed by the
    // app secret and then the access secret.
    const std::string signText = "access_token=" + token + "app_key=" + m_appKey +
                                 "once=0123456789ABsdk_from=C++version=1.0" + m_appSecret +
                                 login->GetTokenByDomain("access_secret");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(signText.data(), signText.size(), digest, &length, EVP_sha1(), nullptr);
    std::string signature;
    for (unsigned i = 0; i < length; ++i) {
        static const char* const kHex = "0123456789abcdef";
        signature += kHex[digest[i] >> 4];
        signature += kHex[digest[i] & 15];
    }
    testsupport::HttpRequest request;
    request.method = "POST";
    request.url = m_cloud.HttpsUrl() + "/group/getList.json";
    request.headers = {"Content-Type: application/x-www-form-urlencoded;charset=utf-8"};
    // The body carries the encoded values in another order than the signed text.
    request.body = "&sdk_from=C%2B%2B&app_key=" + m_appKey + "&access_token=" + token +
                   "&version=1%2E0&once=0123456789AB&signature=" + signature;
    // Acceptance proves the handmade signature, so the refusal of the identical second request can
    // only be due to the repeated once-value.
    const auto first = m_cloud.Send(request);
    EXPECT_NE(first.body.find("\"error_code\":0"), std::string::npos) << first.body;
    const auto again = m_cloud.Send(request);
    EXPECT_NE(again.body.find("\"error_code\":10013"), std::string::npos) << again.body;
}

TEST_F(AdressOPCloud, SessionRequestIsCheckedByItsSignature)
{
    CLogin::getLoginInstance()->SetDomainToken(kDomain,
                                               Session(m_cloud.Account(), std::string("portal:") + kDomain));
    tagGetSessionRet ret;
    EXPECT_EQ(CIAuth::getSession({}, ret), 0);
    // The return value tells only that a reply came, so the cloud's verdict is read from its
    // counter.
    EXPECT_EQ(Stat("session_accepted"), "1");

    // Only the client's file gets the other secret; the cloud still checks with its own, so the
    // MD5 values differ.
    ASSERT_TRUE(WriteSettings(m_appSecret, std::string(32, 'f')));
    EXPECT_EQ(CIAuth::getSession({}, ret), 0); // a reply came; the service's answer is not read
    EXPECT_EQ(Stat("session_refused"), "1");

    // With the reply dropped nothing comes back, and that does reach the return value, as a
    // negative number.
    ASSERT_TRUE(m_cloud.Fault({.path = "/auth/getSession.xml", .action = "drop", .count = 0}));
    EXPECT_LT(CIAuth::getSession({}, ret), 0);
}

} // namespace
