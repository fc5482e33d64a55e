// The session login without a server of its own: the sign-in digest against an independent SHA-1, the
// portal request's address and encoding, the reply parsers on replies the local cloud does not send (a
// picture that does not decode also from a capture server), the token map changing only on success,
// the completion dispatch of the kinds 6000..6012, the canned portal reply of test builds, and the
// token map under concurrent use.
#include "CaptureServer.h"
#include "LoginProbe.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include "inc/server/src/ServerCallBack.h"
#include "service/IConfig.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using servertest::CDelivery;
using servertest::Sha1Hex;

// SetUp puts this into the configuration as AasVerifyDomain, so a digest the tests compute with it
// must match the one the login builds from its own settings.
constexpr const char* kVerifyDomain = "verify.example";

// Gives the raw 20 digest bytes, not hex, because the second pass of the sign-in digest hashes the
// first pass in binary form. EVP_Digest reports the length, and building the string from it keeps
// zero bytes inside the digest.
std::string Sha1Bytes(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), length);
}

// The login takes a plain function pointer, which cannot capture test state, so results travel
// through objects at namespace scope. The tests share them, so a test should take every delivery
// it causes, or the next one finds it still waiting.
CDelivery<std::pair<int, tagLoginServerRet>> g_signIn;
void OnSignIn(int result, const tagLoginServerRet& ret)
{
    g_signIn.Put({result, ret});
}

// Serves both Nimbra login kinds, whose completions arrive with the same record type.
CDelivery<std::pair<int, tagNimbraLoginShowRet>> g_login;
void OnLogin(int result, const tagNimbraLoginShowRet& ret)
{
    g_login.Put({result, ret});
}

// Only the number of deliveries matters here: the test of kind 6012 expects it to stay unchanged.
CDelivery<std::pair<int, tagNimbraValidateRet>> g_validate;
void OnValidate(int result, const tagNimbraValidateRet& ret)
{
    g_validate.Put({result, ret});
}

// The login is one instance for the whole process, so its settings, tokens and canned reply
// outlive a test. The fixture sets all three before each test so that the order of the tests does
// not matter.
class Login : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_config.ChirrupServerIp = "http://portal.test:8080";
        m_config.ChirrupVerifyServer = "verify.test:81";
        m_config.AasVerifyDomain = kVerifyDomain;
        // The list is already encoded: %3b stands for the semicolon between the two domains. The
        // address test expects it in the query exactly like this, so encoding it once more, to
        // %253b, would fail there.
        m_config.AppDomains = "a.example%3bb.example";
        Apply();
        // Tests that compare the whole token map, or its size, count on starting from an empty
        // one.
        CLoginProbe::SetTokens({});
        CLogin::SetCannedPortalReply("");
    }
    // Clears the reply also after a test that stopped at a failed ASSERT, so that it cannot answer
    // sign-ins of later tests in the same process.
    void TearDown() override { CLogin::SetCannedPortalReply(""); }

    // Hands the same settings to the general configuration and to the login, so that the two
    // agree. A test that changes m_config has to call this again before the change counts.
    void Apply()
    {
        CIConfig::InitConfigParam(&m_config);
        CLogin::getLoginInstance()->InitConfigParam(&m_config);
    }

    tagConfigParam m_config;
};

// The first pass hashes "domain:password". With a user id, a second pass hashes the id as four
// little-endian bytes followed by the raw first digest. The result is 40 upper-case hex digits.
TEST_F(Login, SignInDigestIsSha1OfDomainAndPasswordThenOfUserId)
{
    struct tagCase
    {
        const char* domain;
        const char* password;
        const char* userId;
        std::string idBytes; // the user id as the second pass sees it; unused without a user id
    };
    // The id bytes are written out by hand to pin the byte order: 305419896 is 0x12345678 and
    // becomes 78 56 34 12, and -1 becomes four FF bytes. The explicit length 4 is needed because a
    // plain literal would end at its first zero byte.
    const tagCase cases[] = {
        {"", "secret", "", {}},
        {kVerifyDomain, "p\xC3\xA4sswort:with:colons", "", {}},
        {kVerifyDomain, "pw", "7", std::string("\x07\x00\x00\x00", 4)},
        {kVerifyDomain, "pw", "305419896", std::string("\x78\x56\x34\x12", 4)},
        {kVerifyDomain, "pw", "-1", std::string("\xFF\xFF\xFF\xFF", 4)},
        {kVerifyDomain, "", "12abc", std::string("\x0C\x00\x00\x00", 4)}, // decimal prefix, as atoi reads it
    };
    for (const tagCase& c : cases) {
        // The colon is there even without a domain, so the first case hashes ":secret". Colons
        // inside the password are not escaped.
        const std::string first = std::string(c.domain) + ":" + c.password;
        // An empty user id means a single pass. It is not treated as id 0, which would add four
        // zero bytes and a second hash.
        const std::string expected = *c.userId ? Sha1Hex(c.idBytes + Sha1Bytes(first)) : Sha1Hex(first);
        const std::string digest = CLoginProbe::Digest(c.domain, c.password, c.userId);
        EXPECT_EQ(digest, expected) << c.password << " / " << c.userId;
        // npos means that no character lies outside the set, so lower-case hex would fail here.
        EXPECT_EQ(digest.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(digest.size(), 40u);
    }
}

TEST_F(Login, SignInAddressNamesOneAccountAndEncodesEveryValue)
{
    // Three accounts are filled in at once, but the expected address holds only the mobile number:
    // it takes precedence over sid and e-mail.
    tagLoginServerParam all;
    all.strMobileNo = "13800000000";
    all.strSid = "889900";
    all.strEmail = "me@x.org";
    all.iPswType = 1;
    all.strPassword = "pw";
    const auto request = CLoginProbe::SignInRequest(all);
    EXPECT_EQ(request.strMethod, "GET");
    // Compares the complete address, which also fixes the order of the parameters and shows that
    // the picture parameters and userid are left out when they are not set.
    EXPECT_EQ(request.strUrl, "http://portal.test:8080/ssiportal/SSIAppSignInV4.aspx?mobileno=13800000000"
                              "&domains=a.example%3bb.example&v4digest-type=1&v4digest=" +
                                  CLoginProbe::Digest(kVerifyDomain, "pw", ""));
    EXPECT_EQ(request.strHeader,
              "Accept: text/xml, */*\r\nContent-Type: text/xml;UTF-8\r\nConnection: close\r\n");
    EXPECT_TRUE(request.strBody.empty());

    struct tagCase
    {
        tagLoginServerParam param;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The params start out empty and are filled by index below, so a case inserted or moved here
    // needs the same change in the assignments.
    tagCase cases[] = {
        {{}, {"?email=a%2Bb%26c%40x%2Eorg&domains="}, {"mobileno=", "sid=", "&pid=", "&userid="}},
        {{}, {"?sid=88%209900&"}, {"email=", "mobileno="}},
        {{}, {"&pid=&pic=AB%2612&algorithm=picc-PasswordErrorMax&v4digest-type=0"}, {}},
        {{}, {"&pid=p%2F1&pic=x&algorithm="}, {}},
        {{}, {"&v4digest=" + CLoginProbe::Digest(kVerifyDomain, "pw", "7") + "&userid=7"}, {}},
    };
    // Each reserved character is escaped on its own: + becomes %2B, & becomes %26, @ becomes %40,
    // and the dot becomes %2E as well. An unescaped & would end the value and start a new
    // parameter.
    cases[0].param.strEmail = "a+b&c@x.org";
    // A space has to become %20, not the + used in form encoding.
    cases[1].param.strSid = "88 9900";
    // A code value without a picture id still sends an empty pid. The algorithm is expected
    // although the case sets none, and the digest type is 0 where no password type is given.
    cases[2].param.strMobileNo = "138";
    cases[2].param.strVerifyCodeValue = "AB&12";
    cases[3].param.strMobileNo = "138";
    cases[3].param.strVerifyPictureId = "p/1";
    cases[3].param.strVerifyCodeValue = "x";
    // The user id shows up twice: it goes into the second pass of the digest, and it is sent as
    // userid so that the other side can repeat that pass.
    cases[4].param.strMobileNo = "138";
    cases[4].param.strPassword = "pw";
    cases[4].param.strUserId = "7";
    for (const tagCase& c : cases) {
        const std::string url = CLoginProbe::SignInRequest(c.param).strUrl;
        for (const std::string& part : c.present)
            EXPECT_NE(url.find(part), std::string::npos) << url << " lacks " << part;
        for (const std::string& part : c.absent)
            EXPECT_EQ(url.find(part), std::string::npos) << url << " has " << part;
    }
}

// A password alone names no account. The request then has an empty address, LoginServer returns
// -1, and the callback is not called, so the return value is the caller's only notice.
TEST_F(Login, SignInWithoutAnyAccountSendsNothing)
{
    tagLoginServerParam none;
    none.strPassword = "pw";
    EXPECT_TRUE(CLoginProbe::SignInRequest(none).strUrl.empty());
    EXPECT_EQ(CLogin::getLoginInstance()->LoginServer(none, &OnSignIn, nullptr), -1);
    EXPECT_FALSE(g_signIn.Ready());
}

// The values contain +, & and =, which would change the meaning of the form if they were sent as
// they are.
TEST_F(Login, SmsRequestEncodesTheFormAndCountsItsBytes)
{
    tagSmsVerifyCodeParam param;
    param.strCertSessionId = "a+b";
    param.strCertCode = "x&y=1";
    param.strMobileNumber = "13800000000";
    const auto request = CLoginProbe::SmsRequest(param);
    EXPECT_EQ(request.strMethod, "POST");
    EXPECT_EQ(request.strUrl, "http://verify.test:81/nav/SendSmsPwd.aspx");
    EXPECT_EQ(request.strBody, "PicCertSessionId=a%2Bb&PicCertCode=x%26y%3D1&MobileNo=13800000000");
    // The length has to count the encoded body. Here that is 65 bytes, while the unencoded values
    // would give 59, and a server trusting the smaller number would cut off the end of the mobile
    // number.
    EXPECT_EQ(request.strHeader, "Host: http://portal.test:8080\r\nAccept: */*\r\n"
                                 "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\n"
                                 "Content-Length: " +
                                     std::to_string(request.strBody.size()) +
                                     "\r\nUser-Agent: Ombra2.0/PC 4.6.0680\r\nConnection: Keep-Alive\r\n"
                                     "Cache-Control: no-cache");
}

// Status 200 turns into result 0, any other number in these cases is passed on unchanged, and a
// reply without a readable status gives -50. The ret is new for each case, so a field filled by
// one reply cannot hide in the next.
TEST_F(Login, SignInRepliesThatSayNothingAreNoSuccess)
{
    struct tagCase
    {
        const char* body;
        int result;
    };
    const tagCase cases[] = {
        {"", -50},
        {"not xml", -50},
        {"<other status-code=\"200\"/>", -50},
        {"<results/>", -50},                    // no status: no success, nothing filled
        {"<results status-code=\"2x\"/>", -50}, // a status that is no number
        {"<results status-code=\"200\"/>", 0},  // success without a user
        {"<results status-code=\"401\"/>", 401},
    };
    for (const tagCase& c : cases) {
        tagLoginServerRet ret;
        EXPECT_EQ(CLoginProbe::ParseSignIn(c.body, ret), c.result) << c.body;
        EXPECT_TRUE(ret.mapCredentials.empty());
        EXPECT_TRUE(ret.strUserId.empty());
    }
}

// Covers the two replies that carry data: a refusal with status 421, which asks for verification,
// and a success with the user and its credentials.
TEST_F(Login, SignInReplyChallengeAndCredentials)
{
    tagLoginServerRet challenge;
    ASSERT_EQ(CLoginProbe::ParseSignIn(
                  "<results status-code=\"421\"><verification algorithm=\"picc-PasswordErrorMax\" type=\"T\" "
                  "text=\"enter\" tips=\"tip\"/><user user-id=\"9\"/></results>",
                  challenge),
              421);
    EXPECT_EQ(challenge.strAlgorithm, "picc-PasswordErrorMax");
    EXPECT_EQ(challenge.strType, "T");
    EXPECT_EQ(challenge.strText, "enter");
    EXPECT_EQ(challenge.strTips, "tip");
    EXPECT_TRUE(challenge.strUserId.empty()); // a refusal's user is not read

    tagLoginServerRet signedIn;
    ASSERT_EQ(
        CLoginProbe::ParseSignIn(
            "<?xml version=\"1.0\"?><results status-code=\"200\"><user uri=\"sip:1@x\" mobile-no=\"138\" "
            "user-status=\"101\" user-id=\"42\"><credentials><credential domain=\"a\" c=\"first\"/>"
            "<credential domain=\"b\" c=\"other\"/><credential domain=\"a\" c=\"second\"/>"
            "</credentials></user></results>",
            signedIn),
        0);
    EXPECT_EQ(signedIn.strUri, "sip:1@x");
    EXPECT_EQ(signedIn.strMobileNo, "138");
    EXPECT_EQ(signedIn.iUserStatus, 101);
    EXPECT_EQ(signedIn.strUserId, "42");
    // Domain "a" comes twice in the reply, first with "first" and last with "second". The later
    // credential wins, so three elements leave two entries.
    const std::map<std::string, std::string> expected = {{"a", "second"}, {"b", "other"}};
    EXPECT_EQ(signedIn.mapCredentials, expected);
}

// Checks the whole map after every failure, so an added, removed or changed token would be
// noticed. Failures come both from the reply and from the transport status.
TEST_F(Login, TokenMapIsReplacedOnlyBySuccess)
{
    const std::map<std::string, std::string> before = {{"AAS", "aas-token"}, {"BrindleHao", "ticket"}};
    CLoginProbe::SetTokens(before);
    CLogin* login = CLogin::getLoginInstance();
    int marker = 0;
    // The callback travels as an untyped pointer and is called according to the kind. Key and kind
    // must therefore belong together; sign-in and keep-alive both use the signature of OnSignIn.
    void* key = reinterpret_cast<void*>(&OnSignIn);

    struct tagCase
    {
        EN_CALLBACK kind;
        const char* body;
        int status;
        int result;
    };
    // The fourth argument of HandleServerResponse in the loop below is this status. With -10 the
    // caller gets -10, whereas the same empty body with status 0 would be parsed and give -50.
    const tagCase failures[] = {
        {EN_LOGIN_LOGINSERVER, "<results status-code=\"421\"/>", 0, 421},
        {EN_LOGIN_LOGINSERVER, "", -10, -10},
        {EN_LOGIN_LOGINSERVER, "<results/>", 0, -50},
        {EN_LOGIN_KEEPACTIVE, "<results status-code=\"401\"/>", 0, 401},
        {EN_LOGIN_KEEPACTIVE, "garbage", 0, -50},
    };
    for (const tagCase& c : failures) {
        login->HandleServerResponse(c.kind, c.body, c.status, key, &marker, "");
        const auto delivered = g_signIn.Take();
        ASSERT_TRUE(delivered);
        EXPECT_EQ(delivered->first, c.result) << c.body;
        // A sign-in carries the caller's user pointer, a keep-alive never does.
        EXPECT_EQ(delivered->second.pUser, c.kind == EN_LOGIN_LOGINSERVER ? &marker : nullptr);
        EXPECT_EQ(CLoginProbe::Tokens(), before) << c.body;
    }

    // A success replaces the map and does not merge into it: "AAS" and "BrindleHao" are gone
    // afterwards and only "d" remains.
    login->HandleServerResponse(EN_LOGIN_KEEPACTIVE,
                                "<results status-code=\"200\"><user><credentials><credential domain=\"d\" "
                                "c=\"fresh\"/></credentials></user></results>",
                                0, key, &marker, "200 OK");
    ASSERT_EQ(g_signIn.Take()->first, 0);
    const std::map<std::string, std::string> after = {{"d", "fresh"}};
    EXPECT_EQ(CLoginProbe::Tokens(), after);
}

TEST_F(Login, PictureAndSmsReplies)
{
    // The picture is exactly the bytes "pic" stands for, zero bytes inside it included.
    const struct
    {
        const char* pic;
        const char* bytes;
        // The length is kept separately because the third picture begins with a zero byte and
        // would be compared as an empty string without it.
        size_t size;
    } pictures[] = {{"QUIxMg==", "AB12", 4}, {"QUIx", "AB1", 3}, {"AAEC", "\0\1\2", 3}};
    for (const auto& c : pictures) {
        tagPictureVerifyCodeRet picture;
        ASSERT_EQ(CLoginProbe::ParsePicture(std::string("<results><pic-certificate id=\"P1\" pic=\"") +
                                                c.pic + "\"/></results>",
                                            picture),
                  0)
            << c.pic;
        EXPECT_EQ(picture.strId, "P1");
        EXPECT_EQ(picture.strPic, std::string(c.bytes, c.size)) << c.pic;
    }
    // No picture to show: no reply, no certificate, or a "pic" that is missing or does not decode.
    for (const char* body : {"<results/>", "<other/>", "<results><pic-certificate id=\"P1\"/></results>",
                             "<results><pic-certificate id=\"P1\" pic=\"\"/></results>",
                             "<results><pic-certificate id=\"P1\" pic=\"QUIx*g==\"/></results>",
                             "<results><pic-certificate id=\"P1\" pic=\"QUIxM\"/></results>",
                             "<results><pic-certificate id=\"P1\" pic=\"QQ==QUIx\"/></results>"}) {
        // The last three bodies fail for different reasons: * is not in the base64 alphabet,
        // "QUIxM" has five characters where groups of four are needed, and "QQ==QUIx" has padding
        // before the end. Decoding just the readable part would yield a damaged picture, so strPic
        // has to stay empty.
        tagPictureVerifyCodeRet none;
        EXPECT_EQ(CLoginProbe::ParsePicture(body, none), -1) << body;
        EXPECT_TRUE(none.strPic.empty()) << body;
    }

    struct tagCase
    {
        const char* body;
        int result;
        const char* message;
    };
    // An entirely empty body counts as success and gets a message of its own, while a body that is
    // present but not understood is -50. An error element with code 0 is a success as well, and
    // its missing user-msg empties the message.
    const tagCase sms[] = {
        {"", 0, "Success."},
        {"<results><error code=\"4011\" user-msg=\"wrong code\"/></results>", 4011, "wrong code"},
        {"<results><error code=\"0\"/></results>", 0, ""},
        {"<results/>", -50, "unset"}, // neither success nor an error: no success
        {"<other/>", -50, "unset"},
        {"not xml", -50, "unset"},
    };
    for (const tagCase& c : sms) {
        tagSmsVerifyCodeRet ret;
        // A preset value shows whether the parser touched the message: on -50 it must still be
        // there.
        ret.strUserMsg = "unset";
        EXPECT_EQ(CLoginProbe::ParseSms(c.body, ret), c.result) << c.body;
        EXPECT_EQ(ret.strUserMsg, c.message) << c.body;
    }
}

CDelivery<std::pair<int, tagPictureVerifyCodeRet>> g_picture;
void OnPicture(int result, const tagPictureVerifyCodeRet& ret)
{
    g_picture.Put({result, ret});
}

// Runs the whole way from request to callback over a local server, where the picture test above
// calls only the parser. A picture that cannot be decoded must reach the caller as -1 with no
// bytes.
TEST_F(Login, APictureFromTheVerifyHostIsItsBytesOrAFailure)
{
    servertest::CaptureServer server("<results><pic-certificate id=\"P7\" pic=\"QUIx*g==\"/></results>");
    CHttpX::StartUp();
    m_config.ChirrupVerifyServer = server.Url().substr(std::string("http://").size());
    Apply();
    tagPictureVerifyCodeParam param;
    param.strAlgorithm = "picc-PasswordErrorMax";
    // Zero says only that the request was started. The outcome of the picture itself comes through
    // OnPicture.
    ASSERT_EQ(CLogin::getLoginInstance()->GetPictureVerifyCode(param, &OnPicture), 0);
    // The first result is taken before the reply is changed; otherwise the first request could be
    // answered with the second picture.
    const auto undecodable = g_picture.Take();
    ASSERT_TRUE(undecodable);
    EXPECT_EQ(undecodable->first, -1);
    EXPECT_TRUE(undecodable->second.strPic.empty());

    server.SetReply("<results><pic-certificate id=\"P8\" pic=\"QUIxMg==\"/></results>");
    ASSERT_EQ(CLogin::getLoginInstance()->GetPictureVerifyCode(param, &OnPicture), 0);
    const auto picture = g_picture.Take();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->first, 0);
    EXPECT_EQ(picture->second.strId, "P8");
    EXPECT_EQ(picture->second.strPic, "AB12");
    CHttpX::ShutDown();
}

// Fields are found by the name of the child element, so their order in the reply does not matter.
// The replies differ in where they keep the result and in what its absence means.
TEST_F(Login, AccountPortalRepliesByChildName)
{
    CLogin* login = CLogin::getLoginInstance();
    tagNimbraValidateRet validate;
    EXPECT_EQ(login->ParseNimbraValidate("<response><email>e@x</email><id>7</id><msg>ok</msg>"
                                         "<mobile>138</mobile></response>",
                                         validate),
              0); // no error_code: success
    EXPECT_EQ(validate.strId, "7");
    EXPECT_EQ(validate.strMobile, "138");
    EXPECT_EQ(validate.strEmail, "e@x");
    EXPECT_EQ(validate.strMsg, "ok");

    tagNimbraRegisterRet refused;
    EXPECT_EQ(login->ParseNimbraRegister(
                  "<response><msg>exists</msg><error_code>2004</error_code></response>", refused),
              2004);
    EXPECT_EQ(refused.strMsg, "exists");

    tagNimbraLogoutRet empty;
    EXPECT_EQ(login->ParseNimbraLogout("", empty), -50);
    // With no reply to read a code from, the record gets the result as text, so that the return
    // value and strErrorCode agree.
    EXPECT_EQ(empty.strErrorCode, "-50");
    // This reply keeps its result in "return" and its text in "desc". Unlike the validate reply,
    // where a missing error_code is success, a missing "return" is -50.
    tagGetDyncPasswdRet dynamic;
    EXPECT_EQ(login->ParseGetDyncPasswd("<root><desc>no account</desc><return>9430</return></root>", dynamic),
              9430);
    EXPECT_EQ(dynamic.strDesc, "no account");
    EXPECT_EQ(login->ParseGetDyncPasswd("<response/>", dynamic), -50);

    // Ticket, id and expiry sit one level deeper, inside "data". Parsing also stores the ticket,
    // so this parser has a side effect on the token map; SetUp emptied the map, so "T1" can only
    // come from here.
    tagNimbraRegisterAndLoginRet both;
    EXPECT_EQ(
        login->ParseNimbraRegisterAndLogin("<response><error_code>0</error_code><data><expires>60</expires>"
                                           "<st>T1</st><id>5</id></data></response>",
                                           both),
        0);
    EXPECT_EQ(both.strId, "5");
    EXPECT_EQ(both.strSt, "T1");
    EXPECT_EQ(both.strExpires, "60");
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), "T1");
}

TEST_F(Login, TicketIsKeptBySyncParseAndEmptiedByAsyncCompletion)
{
    CLogin* login = CLogin::getLoginInstance();
    // An old ticket must be in place, since otherwise keeping it and emptying it would both read
    // as an empty string.
    login->SetDomainToken("BrindleHao", "old");
    const std::string noTicket = "<response><error_code>0</error_code><data><st></st></data></response>";
    tagNimbraLoginShowRet ret;
    ASSERT_EQ(login->ParseNimbraLoginShow(noTicket, ret), 0);
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), "old");

    // 6007 is handled as 6006; the asynchronous path stores the ticket also when it is empty.
    void* key = reinterpret_cast<void*>(&OnLogin);
    login->HandleServerResponse(EN_LOGIN_NIMBRALOGINSHOW, noTicket, 0, key, nullptr, "");
    ASSERT_EQ(g_login.Take()->first, 0);
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), "");

    login->HandleServerResponse(EN_LOGIN_NIMBRALOGIN,
                                "<response><error_code>0</error_code><data><st>T2</st></data></response>", 0,
                                key, nullptr, "");
    const auto delivered = g_login.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->second.strSt, "T2");
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), "T2");

    // A transport failure skips the parse: the status, an empty record, the ticket untouched.
    login->HandleServerResponse(EN_LOGIN_NIMBRALOGIN, "<response><data><st>T3</st></data></response>", -14,
                                key, nullptr, "");
    const auto failed = g_login.Take();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->first, -14);
    EXPECT_TRUE(failed->second.strSt.empty());
    EXPECT_TRUE(failed->second.strErrorCode.empty());
    EXPECT_EQ(login->GetTokenByDomain("BrindleHao"), "T2");

    // Kinds above 6011 reach the login and are ignored.
    const int before = g_validate.Count();
    // AsyncServerCallback is given the key but no kind, so this registration has to come first to
    // tie the key to 6012. The direct call after it names the kind itself.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnValidate), static_cast<EN_CALLBACK>(6012));
    CServerCallBack::AsyncServerCallback("<response/>", 0, reinterpret_cast<void*>(&OnValidate), nullptr, "");
    login->HandleServerResponse(static_cast<EN_CALLBACK>(6012), "<response/>", 0,
                                reinterpret_cast<void*>(&OnValidate), nullptr, "");
    EXPECT_EQ(g_validate.Count(), before);
}

// Unlike a successful sign-in, a hand-over adds to the map: "AAS" survives. Fields left empty
// create no entry, and the user name is not stored as a token.
TEST_F(Login, HandOverStoresOnlyTheTokensItCarries)
{
    CLogin* login = CLogin::getLoginInstance();
    CLoginProbe::SetTokens({{"AAS", "kept"}});
    tagSetTokenInfoExParam param;
    param.strUser = "13800000000";
    param.strBrindleHao = "ticket";
    param.strAccessSecret = "secret";
    EXPECT_EQ(login->SetTokenInfoEx(param), 0);
    const std::map<std::string, std::string> expected = {
        {"AAS", "kept"}, {"BrindleHao", "ticket"}, {"access_secret", "secret"}};
    EXPECT_EQ(CLoginProbe::Tokens(), expected);
    // A domain without a token reads as an empty string, so this lookup alone could not tell a
    // missing entry from an empty one. The comparison of the whole map above does that.
    EXPECT_EQ(login->GetTokenByDomain("access_token"), "");
}

// The canned reply: a fixture of the tests, answering on the caller's thread before the call returns.
constexpr const char* kCannedReply =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><results status-code=\"200\"><user "
    "uri=\"sip:900000001@canned\" "
    "mobile-no=\"%MOBILENO%\" user-status=\"101\" user-id=\"900000001\"><credentials>"
    "<credential domain=\"canned.one\" c=\"Y2FubmVkLW9uZQ==\"/><credential domain=\"canned.two\" "
    "c=\"Y2FubmVkLXR3bw==\"/><credential domain=\"canned.three\" c=\"Y2FubmVkLXRocmVl\"/>"
    "<credential domain=\"canned.four\" c=\"Y2FubmVkLWZvdXI=\"/></credentials></user></results>";

TEST_F(Login, CannedReplyAnswersOnlyWhenSwitchedOnAndProvided)
{
    CHttpX::StartUp();
    // Nothing listens on port 1: a request that is really sent ends in a transport failure.
    m_config.ChirrupServerIp = "http://127.0.0.1:1";
    // The canned reply needs two things at once: this switch set to exactly 1 and a reply provided
    // to the process. The loop below takes away one of them at a time.
    m_config.N5ByPassChirrup = 1;
    Apply();
    CLogin::SetCannedPortalReply(kCannedReply);
    tagLoginServerParam param;
    param.strMobileNo = "13812345678";
    param.strPassword = "pw";
    int marker = 0;
    ASSERT_EQ(CLogin::getLoginInstance()->LoginServer(param, &OnSignIn, &marker), 0);
    ASSERT_TRUE(g_signIn.Ready()); // answered before LoginServer returned
    const auto canned = g_signIn.Take();
    EXPECT_EQ(canned->first, 0);
    EXPECT_EQ(canned->second.pUser, &marker);
    // The reply holds the placeholder %MOBILENO%, so this value shows that the number from the
    // request was put in before parsing.
    EXPECT_EQ(canned->second.strMobileNo, "13812345678");
    EXPECT_EQ(canned->second.mapCredentials.size(), 4u);
    // A canned answer goes through the same success path and fills the token map; its four
    // credentials have four different domains.
    EXPECT_EQ(CLoginProbe::Tokens().size(), 4u);

    // Any other value of the switch, or no canned reply in the process: the request goes out.
    for (const bool provided : {true, false}) {
        // The first round has a reply but the switch at 2, the second has the switch at 1 but no
        // reply.
        m_config.N5ByPassChirrup = provided ? 2 : 1;
        Apply();
        CLogin::SetCannedPortalReply(provided ? kCannedReply : "");
        // The canned sign-in above left four tokens. Starting again from one makes the size tell
        // the cases apart: 1 after a failed request, 4 if the canned reply had been used.
        CLoginProbe::SetTokens({{"AAS", "kept"}});
        // A refused connection may show up at once as a negative return value or later through the
        // callback, and both count as a failure. Only a started request has a delivery to wait
        // for.
        const int started = CLogin::getLoginInstance()->LoginServer(param, &OnSignIn, &marker);
        if (started == 0) {
            const auto sent = g_signIn.Take();
            ASSERT_TRUE(sent);
            EXPECT_LT(sent->first, 0);
        } else {
            EXPECT_LT(started, 0);
        }
        EXPECT_EQ(CLoginProbe::Tokens().size(), 1u);
    }
    CHttpX::ShutDown();
}

// Six threads read and write the shared map while one of them also replaces it as a whole. The
// test is about surviving this and about getting the same instance everywhere, not about
// particular values.
TEST_F(Login, TokenMapUnderConcurrentUse)
{
    CLogin* const first = CLogin::getLoginInstance();
    std::atomic<bool> sameInstance{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The flag
        // can be captured by reference since the threads are joined before it goes out of scope.
        threads.emplace_back([t, first, &sameInstance] {
            for (int i = 0; i < 200; ++i) {
                CLogin* login = CLogin::getLoginInstance();
                sameInstance = sameInstance && login == first;
                const std::string domain = "d" + std::to_string(t);
                login->SetDomainToken(domain, std::to_string(i));
                // The value is not checked: thread 5 may have replaced the map since the line
                // before, and the entry is then gone.
                login->GetTokenByDomain(domain);
                // Each keep-alive success throws away the entries of the other threads and leaves
                // only "k". The null key means that no caller waits for the result.
                if (t == 5)
                    login->HandleServerResponse(EN_LOGIN_KEEPACTIVE,
                                                "<results status-code=\"200\"><user><credentials><credential "
                                                "domain=\"k\" c=\"v\"/></credentials></user></results>",
                                                0, nullptr, nullptr, "");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(sameInstance);
    // Which entries remain depends on timing, but every change made here leaves at least one, so
    // the map cannot end up empty.
    EXPECT_FALSE(CLoginProbe::Tokens().empty());
}

} // namespace
