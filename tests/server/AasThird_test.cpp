// CAas's credential sign-in and certificate steps without a server: the request body and the proof it
// keeps apart from the session, the sign-in reply (status, plain answers, the HTTPS form deciphered
// with the key derived from the proof and the AppointCode), the certificate split, store and listing
// (stale downloads removed whole), the sign-out's body as sent, and the reply parsers of the
// verify-code, version, sign-out, ticket and refresh requests.
#include "AasThirdProbe.h"
#include "CaptureServer.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/ServerCallBack.h"
#include "platform/registry/RegKey.h"
#include "service/IConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// SetUp writes this value into the configuration, and the tests mix it into the keys they seal
// replies with. Both sides must use the same text, or no sealed reply would decipher.
const std::string kAppointCode = "unit-appoint-code";

std::string UpperHex(const std::string& bytes)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        // The loop takes each byte as unsigned, so a byte from 0x80 up gives an index from 8 to 15
        // here instead of a negative one. 0xAF, for example, becomes 'A' (10) and then 'F' (15).
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Hashes text in one call and returns the digest as uppercase hex. Only the first length bytes of
// the buffer are filled, so only those are converted: 20 bytes or 40 characters for SHA-1, 16
// bytes or 32 characters for MD5.
std::string Digest(const EVP_MD* md, const std::string& text)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), out, &length, md, nullptr);
    return UpperHex(std::string(reinterpret_cast<const char*>(out), length));
}

// The server's HTTPS reply: uppercase hex of AES-128-ECB (PKCS#7) under the key text's first 16 bytes.
std::string SealHttpsReply(const std::string& xml, const std::string& keyText)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // PKCS#7 padding adds between 1 and 16 bytes, so 16 spare bytes are enough. "<root/>" has 7
    // bytes and gets 9 of padding, which makes one block of 16 bytes and 32 hex characters.
    std::string out(xml.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    // OpenSSL reads exactly 16 bytes from the key pointer, so keyText must be at least that long.
    // The callers pass a 32-character MD5 hex text, which makes the key the characters of its
    // first half, not the raw digest bytes. ECB takes no IV, hence the null.
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(keyText.data()), nullptr);
    EVP_EncryptUpdate(ctx.get(), buffer, &n, reinterpret_cast<const unsigned char*>(xml.data()),
                      static_cast<int>(xml.size()));
    // The last, padded block goes behind the n bytes already written, and the real length is known
    // only after this call, so the resize has to follow it.
    EVP_EncryptFinal_ex(ctx.get(), buffer + n, &tail);
    out.resize(static_cast<size_t>(n + tail));
    return UpperHex(out);
}

// Makes a certificate-shaped text whose fill character tells the blocks apart. It ends without a
// line break, so each test chooses what stands between two blocks.
std::string PemBlock(char fill)
{
    return "-----BEGIN CERTIFICATE-----\n" + std::string(64, fill) + "\n-----END CERTIFICATE-----";
}

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";

// The sign-out result comes through a plain function pointer, which cannot capture a test's
// locals, so it is handed over through this file-level object.
servertest::CDelivery<std::pair<int, ThirdPartyAasLogoutRsp>> g_logout;

void OnLogout(int result, const ThirdPartyAasLogoutRsp& response)
{
    g_logout.Put({result, response});
}

// CAas keeps its session in static state that outlives a test. SetUp therefore puts a recognisable
// earlier session in place each time, and a test can tell whether a reply replaced it.
class AasThird : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ParseThirdLogin calls below are not given the AppointCode, so the parser has to get
        // it from the configuration written here.
        servertest::WriteConfig("AppointCode=" + kAppointCode + "\nIsLoginChirrupMode=0\n");
        servertest::RememberSecret(kAppointCode);
        CAas::SetLoginType(0);
        // ExpectPreviousSession compares against these same three literals, so change them in both
        // places together.
        CAas::SetTokenInfo("13800000001", "previous-session-token", "previous-device");
        servertest::RememberSecret("previous-session-token");
    }

    // Builds the request of a pin-9 sign-in, which records its proof; returns the proof's digest.
    std::string BuildPinNine(const std::string& credential)
    {
        ThirdPartyAasLoginPara para;
        para.strMsisdn = "13800000002";
        para.strCredential = credential;
        para.strPintype = "9";
        // The returned body is dropped on purpose. The call is made because building a request
        // records the proof, from which ParseThirdLogin later derives the key for the HTTPS reply.
        CAasThirdProbe::Body(para);
        return CAasThirdProbe::ProofToken();
    }

    void ExpectPreviousSession()
    {
        EXPECT_EQ(CAas::GetToken(), "previous-session-token");
        EXPECT_EQ(CAas::GetUser(), "13800000001");
        EXPECT_EQ(CAas::GetDeviceID(), "previous-device");
    }
};

TEST_F(AasThird, RequestBodyByPinTypeLeavesTheSessionAlone)
{
    ThirdPartyAasLoginPara para;
    para.strMsisdn = "13800000002";
    para.strRandom = "777";
    para.strVersion = "4.6.0680";
    para.strCredential = "typed password";
    para.strPintype = "9";
    para.extInfo.strPid = "abc";
    const auto config = CIConfig::GetConfigParam();
    // For pin type 9 the password does not go out as typed: the request carries the uppercase
    // SHA-1 of a fixed prefix plus the password. That same digest is then the recorded proof.
    const std::string digest = Digest(EVP_sha1(), "chirrup.quorlane.com:typed password");
    // Comparing the whole text pins the element order, the line breaks and the CDATA wrapping of
    // the pid. It also shows that no dycpwd or verfycode element appears in this case.
    EXPECT_EQ(CAasThirdProbe::Body(para),
              "<root>\r\n<msisdn>13800000002</msisdn>\r\n<random>777</random>\r\n<secinfo>" + digest +
                  "</secinfo>\r\n<version>4.6.0680</version>\r\n<clienttype>" + config->ClientType +
                  "</clienttype>\r\n<pintype>9</pintype>\r\n<cpid>" + config->Cpid +
                  "</cpid>\r\n<extInfo><![CDATA[<pid>abc</pid>]]></extInfo>\r\n</root>\r\n");
    EXPECT_EQ(CAasThirdProbe::ProofToken(), digest);

    // With these pin types, the empty one included, the credential travels unhashed in dycpwd,
    // secinfo is left out, and the proof is the credential itself.
    for (const char* pintype : {"2", "8", ""}) {
        para.strPintype = pintype;
        para.extInfo.strPid.clear();
        para.strVerfycode = "1234";
        const std::string body = CAasThirdProbe::Body(para);
        EXPECT_NE(body.find("<dycpwd>typed password</dycpwd>"), std::string::npos) << pintype;
        EXPECT_EQ(body.find("secinfo"), std::string::npos) << pintype;
        EXPECT_NE(body.find("<verfycode>1234</verfycode>"), std::string::npos) << pintype;
        EXPECT_EQ(CAasThirdProbe::ProofToken(), "typed password") << pintype;
    }
    // Four requests have been built by now, each recording a proof for another account, yet user,
    // token and device are still the earlier ones. A request alone must not touch the session.
    ExpectPreviousSession();
}

TEST_F(AasThird, PlainRepliesAndHttpStatusNeverSignIn)
{
    struct Case
    {
        std::string headers;
        std::string body;
        int result;
    };
    // The HTTP status is judged before the body: the first case has a return of 0 in its body but
    // yields 500. A refusal code in a 200 reply is passed on as it is, and a reply without a
    // usable code gives -1.
    const Case cases[] = {
        {"HTTP/1.1 500 Internal Server Error\r\n\r\n", "<root><return>0</return></root>", 500},
        {"", "<root><return>0</return></root>", -1}, // no status line
        {kOk, "<root><return>9432</return></root>", 9432},
        {kOk, "<root><return>0</return></root>", -1}, // a plain answer is never a session
        {kOk, "not a reply", -1},
        {kOk, "<root><desc>no return</desc></root>", -1},
    };
    for (const Case& c : cases) {
        ThirdPartyAasLoginRsp response;
        EXPECT_EQ(CAas::ParseThirdLogin(c.body, c.headers, response, true, ""), c.result) << c.body;
    }

    // A refusal can still carry data for the caller. Here the 9434 reply fills the offered client
    // version and sets iClientVersion to 1, though nobody is signed in.
    ThirdPartyAasLoginRsp offer;
    EXPECT_EQ(CAas::ParseThirdLogin("<root><return>9434</return><clientVersion><url>http://x/new</url>"
                                    "<version>5.0</version><md5>AB</md5></clientVersion></root>",
                                    kOk, offer, true, ""),
              9434);
    EXPECT_EQ(offer.serverinfo.iClientVersion, 1);
    EXPECT_EQ(offer.serverinfo.clientVersion.strVersion, "5.0");
    EXPECT_EQ(offer.serverinfo.clientVersion.strUrl, "http://x/new");
    EXPECT_EQ(offer.serverinfo.clientVersion.strMd5, "AB");

    // In this refusal passID and tmpTicket sit inside serverinfo, but the parser puts them into
    // userExtInfo, the same place a successful reply's ticket ends up.
    ThirdPartyAasLoginRsp refused;
    EXPECT_EQ(CAas::ParseThirdLogin("<root><return>9431</return><serverinfo><passID>P</passID>"
                                    "<tmpTicket>T</tmpTicket></serverinfo></root>",
                                    kOk, refused, true, ""),
              9431);
    EXPECT_EQ(refused.userExtInfo.strTmpTicket, "T");
    EXPECT_EQ(refused.userExtInfo.strPassId, "P");
    ExpectPreviousSession();
}

TEST_F(AasThird, HttpsReplyDecipheredWithTheProofBecomesTheSession)
{
    // This must come before any parsing, since the parser takes both the proof and the pin type
    // from the last request built.
    const std::string proof = BuildPinNine("pin nine password");
    // The pin type 9 key text is the MD5 hex of the proof followed directly by the AppointCode: 40
    // plus 17 characters are hashed into 32, and the first 16 of those become the AES key.
    const std::string key = Digest(EVP_md5(), proof + kAppointCode);
    servertest::RememberSecret(proof);

    // Deciphered, but without a token: no session is made.
    ThirdPartyAasLoginRsp empty;
    EXPECT_EQ(
        CAas::ParseThirdLogin(SealHttpsReply("<root><return>0</return></root>", key), kOk, empty, true, ""),
        1);
    ExpectPreviousSession();
    // Another key (the pin type 8 derivation) does not decipher it.
    const std::string otherKey = Digest(EVP_md5(), Digest(EVP_md5(), proof) + kAppointCode);
    ThirdPartyAasLoginRsp wrong;
    EXPECT_EQ(
        CAas::ParseThirdLogin(SealHttpsReply("<root><return>0</return><token>T</token></root>", otherKey),
                              kOk, wrong, true, ""),
        -1);
    ExpectPreviousSession();

    const std::string reply =
        "<root><account>13800000002</account><return>0</return><token>new-session-token</token>"
        "<loginid>L1</loginid><userid>U1</userid><deviceid>D1</deviceid><expiretime>86400</expiretime>"
        "<serverinfo><cabhttpurl>http://cab</cabhttpurl><boshurl>http://bosh</boshurl></serverinfo>"
        "<userExtInfo><tmpTicket>TT</tmpTicket></userExtInfo></root>";
    servertest::RememberSecret("new-session-token");
    ThirdPartyAasLoginRsp response;
    ASSERT_EQ(CAas::ParseThirdLogin(SealHttpsReply(reply, key), kOk, response, true, ""), 0);
    EXPECT_EQ(response.strToken, "new-session-token");
    EXPECT_EQ(response.strExpireTime, "86400");
    EXPECT_EQ(response.serverinfo.strCabHttpUrl, "http://cab");
    EXPECT_EQ(response.serverinfo.strBoshUrl, "http://bosh");
    EXPECT_EQ(response.userExtInfo.strTmpTicket, "TT");
    EXPECT_EQ(response.serverinfo.iClientVersion, 0);
    // Token, user, device, login id and user id now come from the reply. The reply names no pin
    // type, so the "9" checked below can only come from the recorded request.
    EXPECT_EQ(CAas::GetToken(), "new-session-token");
    EXPECT_EQ(CAas::GetUser(), "13800000002");
    EXPECT_EQ(CAas::GetDeviceID(), "D1");
    EXPECT_EQ(CAas::GetPintype(), "9");
    EXPECT_EQ(CAas::GetLoginID(), "L1");
    EXPECT_EQ(CAas::GetUserID(), "U1");
    // The token is also kept per domain in CLogin, and a sign-in has to update both places.
    EXPECT_EQ(CLogin::getLoginInstance()->GetTokenByDomain("AAS"), "new-session-token");
}

TEST_F(AasThird, SignOutSendsTheSessionAsRunTogetherText)
{
    const std::string proof = BuildPinNine("pin nine password");
    servertest::RememberSecret(proof);
    servertest::RememberSecret("sign-out-session-token");
    // The user id arrives escaped and is decoded to U<1& when parsed. The sign-out must escape it
    // again, which the body check below relies on.
    const std::string reply = "<root><account>13800000002</account><return>0</return>"
                              "<token>sign-out-session-token</token><loginid>L1</loginid>"
                              "<userid>U&lt;1&amp;</userid></root>";
    ThirdPartyAasLoginRsp response;
    ASSERT_EQ(CAas::ParseThirdLogin(SealHttpsReply(reply, Digest(EVP_md5(), proof + kAppointCode)), kOk,
                                    response, true, ""),
              0);

    servertest::CaptureServer server("<root><return>0</return><desc>ok</desc></root>");
    CHttpX::StartUp();
    // The second argument is the authentication server's address, so the sign-out request goes to
    // the local capture server.
    CAas::InitAas("", server.Url(), "", "", 0);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnLogout), EN_CALLBACK_THIRD_LOGOUT);
    ASSERT_EQ(CAas::thirdPartyLogout(&OnLogout), 0);
    // A return of 0 from thirdPartyLogout only means the request was started; the outcome arrives
    // through OnLogout. Once it has been taken, the server has received the request, so reading
    // server.Last() below does not race with it.
    const auto done = g_logout.Take();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->first, 0);

    // No line breaks between the elements, one at the end; a value's markup characters as entities.
    const servertest::CapturedRequest sent = server.Last();
    EXPECT_EQ(sent.requestLine, "POST /varrow/usr/puc/kestrel/topc/logout.do HTTP/1.1");
    EXPECT_EQ(sent.body, "<root><msisdn>13800000002</msisdn><loginid>L1</loginid><userid>U&lt;1&amp;</userid>"
                         "<token>sign-out-session-token</token></root>\r\n");
    EXPECT_NE(sent.head.find("x-ExpRoute-Code:routeCode=13800000002,type=2\r\n"), std::string::npos);
    // Signing out leaves the session's values to the next sign-in.
    EXPECT_EQ(CAas::GetToken(), "sign-out-session-token");
}

TEST_F(AasThird, DerivedKeysDifferByPinType)
{
    // Pin type 9 hashes the token text as it is, while pin type 8 first replaces it with its own
    // MD5 hex. The same token and AppointCode therefore give two different keys.
    const std::string sealed = SealHttpsReply("<root/>", Digest(EVP_md5(), "tok" + kAppointCode));
    EXPECT_EQ(CAasThirdProbe::Decode(sealed, "tok", kAppointCode, "9"), "<root/>");
    EXPECT_NE(CAasThirdProbe::Decode(sealed, "tok", kAppointCode, "8"), "<root/>");
    const std::string sealedEight =
        SealHttpsReply("<root/>", Digest(EVP_md5(), Digest(EVP_md5(), "tok") + kAppointCode));
    EXPECT_EQ(CAasThirdProbe::Decode(sealedEight, "tok", kAppointCode, "8"), "<root/>");
}

// The certificate files live on disk and outlast a test. The directory is removed before each test
// as well as after it, because leftovers would change the listing and one test expects no
// directory at all.
class AasCertFiles : public ::testing::Test
{
protected:
    void SetUp() override { fs::remove_all(CAas::GetCertDir()); }
    void TearDown() override { fs::remove_all(CAas::GetCertDir()); }

    // Joined with "/" because the listing is compared with these paths as plain text.
    static std::string Path(const std::string& name) { return CAas::GetCertDir() + "/" + name; }
};

TEST_F(AasCertFiles, SplitStoreAndListReplaceEveryEarlierDownload)
{
    tagGetSecretKeyRet ret;
    // The result is false here although three certificates are found, so the split is judged by
    // vecCert. Text before the first block stays with that certificate, blank space between blocks
    // is dropped, and text after the last one makes no entry.
    EXPECT_FALSE(CAas::analyzeSecretKey("lead text\n" + PemBlock('A') + "\r\n\n" + PemBlock('B') + " \n" +
                                            PemBlock('C') + "\ntrailing text without a certificate",
                                        ret));
    ASSERT_EQ(ret.vecCert.size(), 3u);
    EXPECT_EQ(ret.vecCert[0], "lead text\n" + PemBlock('A'));
    EXPECT_EQ(ret.vecCert[1], PemBlock('B'));
    EXPECT_EQ(ret.vecCert[2], PemBlock('C'));

    fs::create_directories(CAas::GetCertDir());
    // The longest new file has 128 characters, so writing over 200 without truncating would leave
    // a tail of 'z'. There is no 0004.pem, so a cleanup that stopped at the first missing number
    // would miss 0005.pem.
    for (const char* stale : {"0000.pem", "0003.pem", "0005.pem"})
        testsupport::WriteFile(Path(stale), std::string(200, 'z')); // longer than the new files
    testsupport::WriteFile(Path("base.pem"), "root");
    ASSERT_TRUE(CAas::WriteSecretKey(ret.vecCert));
    EXPECT_EQ(testsupport::ReadFile(Path("0000.pem")), ret.vecCert[0]);
    EXPECT_EQ(testsupport::ReadFile(Path("0002.pem")), ret.vecCert[2]);
    EXPECT_FALSE(fs::exists(Path("0003.pem")));
    EXPECT_FALSE(fs::exists(Path("0005.pem"))); // also behind a gap
    EXPECT_EQ(testsupport::ReadFile(Path("base.pem")), "root");

    std::string first;
    std::vector<std::string> others;
    ASSERT_TRUE(CAasThirdProbe::CertFiles(first, others));
    EXPECT_EQ(first, Path("0000.pem"));
    // The numbered files come in order and base.pem, which is not part of a download, comes last.
    EXPECT_EQ(others, (std::vector<std::string>{Path("0001.pem"), Path("0002.pem"), Path("base.pem")}));

    // 0002.pem still exists but is no longer listed, since counting stops at the missing 0001.pem.
    // base.pem is added regardless of the gap.
    fs::remove(Path("0001.pem")); // a gap ends the list
    first.clear();
    others.clear();
    CAasThirdProbe::CertFiles(first, others);
    EXPECT_EQ(first, Path("0000.pem"));
    EXPECT_EQ(others, std::vector<std::string>{Path("base.pem")});

    // An empty list is refused before anything is deleted, so a download without certificates
    // leaves the stored ones in place.
    std::vector<std::string> none;
    EXPECT_FALSE(CAas::WriteSecretKey(none));
    EXPECT_TRUE(fs::exists(Path("0000.pem")));
}

TEST_F(AasCertFiles, CertificateReplyStoresTheNotBeforeTimeEvenWithoutContent)
{
    tagGetSecretKeyRet ret;
    // A reply without certificate content still succeeds: nothing is split and no directory is
    // created, but the notBefore time is written to the registry, where it is read back below.
    EXPECT_EQ(
        CAas::ParseSecretKey("<root><notBefore>20240102030405</notBefore><return>0</return></root>", ret), 0);
    EXPECT_TRUE(ret.vecCert.empty());
    EXPECT_FALSE(fs::exists(CAas::GetCertDir()));
    plat::RegKey key;
    ASSERT_EQ(key.Open(plat::RegHive::LocalMachine, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
    std::string value;
    ASSERT_EQ(key.QueryString("CertNotBefore", value), plat::kErrorSuccess);
    EXPECT_EQ(value, "20240102030405");
    // Text that is not XML gives -50, while a code sent by the server is returned unchanged.
    EXPECT_EQ(CAas::ParseSecretKey("no xml", ret), -50);
    EXPECT_EQ(CAas::ParseSecretKey("<root><return>7</return></root>", ret), 7);
}

TEST(AasReplyParsers, AReplyThatSaysNothingIsNeverSuccess)
{
    ThirdPartyAasLogoutRsp logout;
    EXPECT_EQ(CAas::ParseThirdLogout("<html/>", logout), -50);
    EXPECT_EQ(CAas::ParseThirdLogout("<root><desc>x</desc></root>", logout), -50);
    EXPECT_EQ(CAas::ParseThirdLogout("<root><return>7</return><desc>gone</desc></root>", logout), 7);
    EXPECT_EQ(logout.strDesc, "gone");

    tagThirPassScripRet ticket;
    // The ticket is present, but without a return element the reply still counts as failed. A
    // missing code must not be read as 0.
    EXPECT_EQ(CAas::ParsePassScrip("<root><tmpTicket>T</tmpTicket></root>", ticket), -50);
    EXPECT_EQ(CAas::ParsePassScrip("<root><return>0</return><tmpTicket>T</tmpTicket></root>", ticket), 0);
    EXPECT_EQ(ticket.strTmpTicket, "T");

    tagAuthTokenRefreshRet refresh;
    EXPECT_EQ(CAas::ParseAuthTokenRefresh("<root><token>T</token></root>", refresh), -50);
    // An expiry time that is not a number is stored as 0 and does not turn the successful refresh
    // into a failure.
    EXPECT_EQ(
        CAas::ParseAuthTokenRefresh("<root><return>0</return><token>T</token><expiretime>soon</expiretime>"
                                    "</root>",
                                    refresh),
        0);
    EXPECT_EQ(refresh.strToken, "T");
    EXPECT_EQ(refresh.iExpireTime, 0);

    tagCheckVersionRet version;
    EXPECT_EQ(CAas::ParseCheckClientVersion("plain text", version), -50);
    EXPECT_EQ(CAas::ParseCheckClientVersion("<root><return>0</return></root>", version), 0);
    EXPECT_EQ(version.iClientVersion, 0);
    // The version details are read even with a return other than 0, and the unknown element among
    // them is skipped without harm.
    EXPECT_EQ(
        CAas::ParseCheckClientVersion("<root><return>3</return><clientVersion><updateMode>1</updateMode>"
                                      "<size>9</size><name>N</name><other/></clientVersion></root>",
                                      version),
        3);
    EXPECT_EQ(version.iClientVersion, 1);
    EXPECT_EQ(version.clientVersion.strName, "N");
    EXPECT_EQ(version.clientVersion.strSize, "9");
    EXPECT_EQ(version.clientVersion.strUpdateMode, "1");

    // The verify-code service may answer in plain text: that text is the caller's.
    tagGetVerifyCodeRet code;
    // The version parser above answers -50 to plain text, but here it counts as success and is
    // handed over whole in strReturn. A reply in XML is still judged by its return code.
    EXPECT_EQ(CAas::ParseGetAasVerifyCode("code sent", code), 0);
    EXPECT_EQ(code.strReturn, "code sent");
    EXPECT_EQ(CAas::ParseGetAasVerifyCode("<root><return>9430</return></root>", code), 9430);
}

} // namespace
