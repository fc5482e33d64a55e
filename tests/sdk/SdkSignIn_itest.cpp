// The password sign-in and the messenger portal's requests through the facade against the local cloud,
// started (init, login type 0) and handed a session as the programs do it (SdkCloudTest): `login`
// delivers its result through the callback and leaves the new token under the domain "AAS"; every
// sign-in sends a fresh random, the configured request address and the password only masked in either
// log; a sign-in without a callback or over plain HTTP is refused before anything is sent. The
// portal's keep-alive, picture and SMS codes and server test answer through their callbacks, the
// credentials masked in the facade's lines; its sign-in carries the picture fields only as a pair.
// Every test ends by searching the facade's, the library's and the local cloud's logs (headers and
// bodies) for the tokens and passwords.
#include "SdkCloud.h"
#include "support/Delivery.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

namespace {

using servertest::CDelivery;

CDelivery<int> g_login;
void OnLogin(int result)
{
    g_login.Put(result);
}

CDelivery<std::pair<int, tagLoginServerRet>> g_portal;
void OnPortal(int result, const tagLoginServerRet& ret)
{
    g_portal.Put({result, ret});
}

CDelivery<int> g_keepAlive;
void OnKeepAlive(int result, const tagLoginServerRet&)
{
    g_keepAlive.Put(result);
}

CDelivery<std::pair<int, tagPictureVerifyCodeRet>> g_picture;
void OnPicture(int result, const tagPictureVerifyCodeRet& ret)
{
    g_picture.Put({result, ret});
}

CDelivery<int> g_sms;
void OnSms(int result, const tagSmsVerifyCodeRet&)
{
    g_sms.Put(result);
}

CDelivery<int> g_online;
void OnOnline(int result, const tagTestServerOnlineRet&)
{
    g_online.Put(result);
}

class SdkSignIn : public sdktest::SdkCloudTest
{
protected:
    static constexpr const char* kRequestIp = "10.20.30.40";

    SdkKeys ClientKeys() const override
    {
        return {{"Channel", "3100"},
                {"LoginRequestIp", kRequestIp},
                {"ChirrupVerifyServer", "127.0.0.1:" + std::to_string(m_cloud.HttpPort())}};
    }

    testsupport::LocalCloudOptions CloudOptions() const override
    {
        return {.extraArgs = {"--log-level", "3"}};
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        for (const std::string& password : {m_cloud.Password(), kWrongPassword}) {
            servertest::RememberSecret(password);
            servertest::RememberSecret(servertest::Md5Hex(password));
            servertest::RememberSecret(servertest::Md5Hex(password).substr(0, 16));
        }
    }

    // The result a sign-in's callback delivered, or what the export returned when it sent nothing.
    int SignIn(const std::string& password)
    {
        const int sent = login(Account().c_str(), password.c_str(), reinterpret_cast<void*>(&OnLogin));
        return sent != 0 ? sent : g_login.Take().value_or(-999);
    }

    // The local cloud's log, complete once the cloud has stopped.
    std::string CloudLog()
    {
        EXPECT_TRUE(m_cloud.Stop());
        return testsupport::ReadFile(m_cloud.LogFile());
    }

    // The text of the element name where the next element is `next`, as a sign-in request has them
    // (apart by nothing, by CR LF, or by the dots the cloud's log shows for a CR).
    static std::vector<std::string> Elements(const std::string& text, const std::string& name,
                                             const std::string& next)
    {
        std::vector<std::string> values;
        const std::regex element("<" + name + ">([^<]*)</" + name + ">[\\s.]*<" + next + ">");
        for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it)
            values.push_back((*it)[1].str());
        return values;
    }

    const std::string kWrongPassword = "not-the-password";
};

TEST_F(SdkSignIn, PasswordSignInDeliversThroughTheCallbackAndLeavesItsTokenUnderAas)
{
    ASSERT_EQ(SignIn(m_cloud.Password()), 0);
    std::string first;
    ASSERT_EQ(getTokenByDomain("AAS", first), 0);
    servertest::RememberSecret(first);
    EXPECT_NE(first, m_token); // the sign-in's own session, not the one handed over
    EXPECT_TRUE(m_cloud.TokenWorks(first));

    ASSERT_EQ(SignIn(m_cloud.Password()), 0);
    std::string second;
    ASSERT_EQ(getTokenByDomain("AAS", second), 0);
    servertest::RememberSecret(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(m_cloud.TokenWorks(second));

    // What went out, as both sides logged it: a fresh random each time, the configured address, and
    // the password (sent as the verify code) only as a mask.
    const std::string sdkLog = servertest::SdkLogText();
    for (const std::string& log : {sdkLog, CloudLog()}) {
        const std::vector<std::string> randoms = Elements(log, "random", "secInfo");
        EXPECT_GE(std::set<std::string>(randoms.begin(), randoms.end()).size(), 2u)
            << "every sign-in has a random of its own";
        for (const std::string& random : randoms)
            EXPECT_EQ(random.size(), 16u) << random;
        const std::vector<std::string> codes = Elements(log, "verfycode", "pintype");
        ASSERT_FALSE(codes.empty());
        for (const std::string& code : codes)
            EXPECT_EQ(code, "***(" + std::to_string(m_cloud.Password().size()) + ")");
        const std::vector<std::string> addresses = Elements(log, "requestip", "cpid");
        ASSERT_FALSE(addresses.empty());
        for (const std::string& address : addresses)
            EXPECT_EQ(address, kRequestIp);
    }
}

TEST_F(SdkSignIn, PasswordSignInRefusedBeforeSendingOrByTheServer)
{
    // The server refuses: the callback tells, and the token handed over stays.
    EXPECT_EQ(SignIn(kWrongPassword), 9432);
    std::string token;
    ASSERT_EQ(getTokenByDomain("AAS", token), 0);
    EXPECT_EQ(token, m_token);

    // Refused here: no callback to take the session, or an address that would carry the password in
    // the clear.
    EXPECT_EQ(login(Account().c_str(), m_cloud.Password().c_str(), nullptr), -1);
    ASSERT_FALSE(
        testsupport::WriteSdkConfig(m_cloud, servertest::ConfigDir(), {{"AasServer", m_cloud.HttpUrl()}})
            .empty());
    ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
    EXPECT_EQ(SignIn(m_cloud.Password()), -1);

    const std::string log = CloudLog();
    size_t signIns = 0;
    for (size_t at = log.find("/login/login.do"); at != std::string::npos;
         at = log.find("/login/login.do", at + 1))
        ++signIns;
    EXPECT_EQ(signIns, 1u) << "only the refused password reached the server";
}

TEST_F(SdkSignIn, PortalRequestsAndTheirCredentialsReachTheLogOnlyMasked)
{
    std::string token = "stale";
    EXPECT_EQ(getTokenByDomain("never.stored.example", token), -1);
    EXPECT_EQ(token, "");
    ASSERT_EQ(getTokenByDomain("AAS", token), 0);
    EXPECT_EQ(token, m_token);

    const std::string ssic = "ssic-credential-7f3a9c";
    servertest::RememberSecret(ssic);
    tagKeepActiveParam keep;
    keep.strSsiCredential = ssic;
    keep.strDomains = "svc.alpha.example";
    ASSERT_EQ(KeepActive(keep, reinterpret_cast<void*>(&OnKeepAlive)), 0);
    ASSERT_TRUE(g_keepAlive.Take());

    // A picture code answers the SMS request it was fetched for, to a number the portal knows.
    ASSERT_EQ(m_cloud
                  .Control("POST", "/localcloud/control/portal/users",
                           "{\"account\":\"" + Account() + "\",\"password\":\"portal-pw\"}")
                  .status,
              200);
    tagPictureVerifyCodeParam picture;
    picture.strAlgorithm = "picc-PasswordErrorMax";
    ASSERT_EQ(GetPictureVerifyCode(picture, reinterpret_cast<void*>(&OnPicture)), 0);
    const auto pic = g_picture.Take();
    ASSERT_TRUE(pic && pic->first == 0);
    tagSmsVerifyCodeParam sms;
    sms.strMobileNumber = Account();
    sms.strCertCode = pic->second.strPic;
    sms.strCertSessionId = pic->second.strId;
    ASSERT_EQ(GetSmsVerifyCode(sms, reinterpret_cast<void*>(&OnSms)), 0);
    EXPECT_EQ(g_sms.Take(), 0);

    const std::string log = servertest::SdkLogText();
    EXPECT_NE(log.find("strToken empty"), std::string::npos);
    EXPECT_NE(log.find("kap.strSsiCredential = ***(" + std::to_string(ssic.size()) + ")"), std::string::npos);
    EXPECT_NE(log.find("svcp.strCertCode= ***(" + std::to_string(sms.strCertCode.size()) +
                       ") svcp.strCertSessionId= ***(" + std::to_string(sms.strCertSessionId.size()) + ")"),
              std::string::npos);
    EXPECT_EQ(log.find("svcp.strCertCode= " + sms.strCertCode), std::string::npos);

    // The server test names the portal by host, as its own setting does.
    ASSERT_FALSE(
        testsupport::WriteSdkConfig(m_cloud, servertest::ConfigDir(),
                                    {{"ChirrupServerIp", "127.0.0.1:" + std::to_string(m_cloud.HttpPort())}})
            .empty());
    ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
    ASSERT_EQ(TestIsServerOnline({}, reinterpret_cast<void*>(&OnOnline)), 0);
    EXPECT_EQ(g_online.Take(), 0);
}

TEST_F(SdkSignIn, PortalSignInCarriesThePictureFieldsOnlyAsAPair)
{
    const struct
    {
        const char* userId;
        const char* pictureId;
        const char* code;
        int pswType;
        const char* sent;    // what the request line holds
        const char* notSent; // and what it does not
    } cases[] = {
        {"4001", "pic1", nullptr, 3, "&v4digest-type=3&v4digest=", "pid="},
        {nullptr, nullptr, "code22", 4, "&v4digest-type=4&v4digest=", "pic="},
        {nullptr, "pic3", "code33", 5, "&pid=pic3&pic=code33&", "userid="},
    };
    int marker = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(loginChirrupServer(Account().c_str(), "portal-pw", reinterpret_cast<void*>(&OnPortal),
                                     c.userId, c.pswType, c.pictureId, c.code, &marker),
                  0);
        const auto delivered = g_portal.Take();
        ASSERT_TRUE(delivered);
        EXPECT_EQ(delivered->second.pUser, &marker);
    }

    // The cloud logs a request once its answer is out, so a line can come after the next request's:
    // each case's line is the one with its digest type.
    std::vector<std::string> lines;
    const std::string log = CloudLog();
    for (size_t at = log.find("SSIAppSignInV4.aspx?"); at != std::string::npos;
         at = log.find("SSIAppSignInV4.aspx?", at + 1))
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (const auto& c : cases) {
        const std::string type = "&v4digest-type=" + std::to_string(c.pswType) + "&";
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.find(type) != std::string::npos; });
        ASSERT_NE(line, lines.end()) << type;
        EXPECT_NE(line->find(c.sent), std::string::npos) << *line;
        EXPECT_EQ(line->find(c.notSent), std::string::npos) << *line;
        if (c.userId)
            EXPECT_NE(line->find(std::string("&userid=") + c.userId), std::string::npos) << *line;
    }
    // The facade's own line shows the verify code only masked.
    EXPECT_NE(servertest::SdkLogText().find("szVerifyCodeValue = ***(6)"), std::string::npos);
}

} // namespace
