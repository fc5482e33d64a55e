// The open platform's address book without a server of its own: the signed requests as they arrive at
// a capture server (body order, encoding, once-values, signatures recomputed here with OpenSSL), replies
// nested past the JSON library's limit from that server, the token reader and what it may store, the
// contact and group readers on reply fixtures (numbers, names, pinyin from a small dictionary, members
// of unexpected types), the completion of a started request through the dispatcher, and the
// open-interface session's MD5-signed form. Every secret used here is remembered, so the process's logs
// are searched for it at the end.
#include "CaptureServer.h"
#include "support/Delivery.h"
#include "LoginProbe.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/IAuth.h"
#include "inc/server/src/PinyinDict.h"
#include "inc/server/src/ServerCallBack.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <regex>

// Pins down the exact bytes the client sends and what it makes of each reply, with expected bodies
// and digests rebuilt by helpers independent of the client's own encoder. The wire tests configure
// the capture server's address, make a call and compare the request that arrived; the reader tests
// pass reply texts straight to the parse functions; the completion test calls the dispatcher
// directly. Settings, login tokens, the dictionary path and registered functions are shared by the
// whole process, so a test sets up what it depends on before it calls. The probe passes two helper
// functions of the client through to the tests.
struct CIAdressOPProbe
{
    static std::string UrlEncodeFromFlag(const std::string& text, const std::string& flag)
    {
        return CIAdressOP::UrlEncodeFromFlag(text, flag);
    }
    static std::string DealPhoneNo(const std::string& number) { return CIAdressOP::DealPhoneNo(number); }
};

namespace {

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kAppSecret = "fedcba9876543210fedcba9876543210";
// Holds "+", "/" and "=", so a ticket sent without encoding, or signed in its encoded form, would
// show.
constexpr const char* kSso = "sso+/=ticket-1234";
constexpr const char* kAccess = "ACCESSTOKEN0123456789";
constexpr const char* kAccessSecret = "accesssecret0123456789";

// Writes two digits for each byte, high half first, so 0x2B becomes "2B". The case is the caller's
// choice: percent codes and the MD5 signature use capitals, the SHA-1 signature small letters.
std::string Hex(const unsigned char* digest, unsigned length, bool upper)
{
    const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string Digest(const std::string& text, const EVP_MD* md, bool upper)
{
    // Large enough for any OpenSSL digest; the call sets the true length, 20 bytes for SHA-1 and
    // 16 for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr);
    return Hex(digest, length, upper);
}

// Leaves letters and digits alone and writes all other bytes as a percent code, also the dot:
// "1.0" becomes "1%2E0". A Chinese character gives one code for each of its three UTF-8 bytes.
std::string Encode(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        // isalnum is undefined for negative values, which the bytes of a Chinese character would
        // be where char is signed.
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b))
            out += c;
        else
            out += "%" + Hex(&b, 1, true);
    }
    return out;
}

// The way back from Encode. A "+" stays a "+", unlike in common form decoding, because the client
// sends a blank as a percent code as well.
std::string Decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the percent sign: in "%2B" the check is 2 < 3. A sign too
        // near the end is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of name in a form body, as sent (still encoded).
std::string FormValue(const std::string& body, const std::string& name)
{
    // The name must stand at the start of the body or right after "&", so a name that merely ends
    // in the same letters does not match. It goes into the pattern unescaped and so must hold no
    // special characters.
    const std::regex re("(?:^|&)" + name + "=([^&]*)");
    std::smatch m;
    // The marker tells an absent parameter from one sent with an empty value.
    return std::regex_search(body, m, re) ? m[1].str() : std::string("<missing>");
}

class AdressOPWire : public ::testing::Test
{
protected:
    // The capture server is a member and so already exists here, which is how its address can go
    // into the settings.
    void SetUp() override
    {
        for (const char* secret : {kAppKey, kAppSecret, kSso, kAccess, kAccessSecret})
            servertest::RememberSecret(secret);
        Configure(m_server.Url());
        CLoginProbe::SetTokens(
            {{"BrindleHao", kSso}, {"access_token", kAccess}, {"access_secret", kAccessSecret}});
        CHttpX::StartUp();
    }
    // Runs before the members are destroyed, so the client's HTTP side stops while the server
    // still exists.
    void TearDown() override { CHttpX::ShutDown(); }

    // Writes the whole set of settings a wire test needs; a test that wants one missing writes its
    // own.
    static void Configure(const std::string& url)
    {
        servertest::WriteConfig("PellowOPAPIUrl=" + url + "\nPellowOPApp_key=" + kAppKey +
                                "\nPellowOPApp_secret=" + kAppSecret + "\n");
    }

    // Gives the newest request. That is the one of the call just made, as the callers use the
    // blocking form. The check is an EXPECT because a fatal assertion cannot be used in a function
    // that returns a value; with nothing captured the caller gets an empty record.
    servertest::CapturedRequest Last()
    {
        EXPECT_TRUE(m_server.WaitFor(1));
        const auto requests = m_server.Requests();
        return requests.empty() ? servertest::CapturedRequest{} : requests.back();
    }

    // Accepts the exchange but carries no pair, so the tokens set in SetUp stay in the login.
    servertest::CaptureServer m_server{"<auth_getToken_response><error_code>0</error_code>"
                                       "</auth_getToken_response>"};
};

TEST_F(AdressOPWire, TokenRequestIsSignedOverRawValuesAndSentEncoded)
{
    tagAuthGetTokenRet ret;
    ASSERT_EQ(CIAdressOP::authGetToken({}, ret, nullptr, nullptr), 0);
    const auto request = Last();
    EXPECT_EQ(request.requestLine, "POST /auth/getToken.xml HTTP/1.1");
    EXPECT_NE(request.head.find("Content-Type: application/x-www-form-urlencoded;charset=utf-8\r\n"),
              std::string::npos);
    EXPECT_NE(request.head.find("channel: derazavo_ovqzpc\r\n"), std::string::npos);

    // The once-value is not known beforehand, so it is read from the body, checked for its form of
    // twelve hexadecimal capitals, and used to work out the rest.
    const std::string once = FormValue(request.body, "once");
    ASSERT_TRUE(std::regex_match(once, std::regex("[0-9A-F]{12}"))) << once;
    // The signed text sorts the names and uses raw values, "C++" and the plain ticket, with only
    // the app secret at its end: there is no access secret yet.
    const std::string signText = std::string("app_key=") + kAppKey + "once=" + once + "sdk_from=C++" +
                                 "ssoToken=" + kSso + "version=1.0" + kAppSecret;
    // Comparing the whole body fixes the order as well: the request's own parameter, then the
    // common ones, with the signature last.
    EXPECT_EQ(request.body, "ssoToken=" + Encode(kSso) + "&sdk_from=C%2B%2B&app_key=" + kAppKey +
                                "&version=1%2E0&once=" + once +
                                "&signature=" + Digest(signText, EVP_sha1(), false));
    // The resend record goes with the request: nothing stays behind.
    EXPECT_TRUE(CHttpX::FindOnceInMap(request.body).empty());
}

TEST_F(AdressOPWire, EveryRequestCarriesItsOwnOnceValue)
{
    tagAuthGetTokenRet first;
    tagAuthGetTokenRet second;
    ASSERT_EQ(CIAdressOP::authGetToken({}, first, nullptr, nullptr), 0);
    ASSERT_EQ(CIAdressOP::authGetToken({}, second, nullptr, nullptr), 0);
    // Waits for both requests, so that index 1 exists below.
    ASSERT_TRUE(m_server.WaitFor(2));
    const auto requests = m_server.Requests();
    EXPECT_NE(FormValue(requests[0].body, "once"), FormValue(requests[1].body, "once"));
    // All other signed values are equal, so a different signature shows that the once-value is
    // part of the signed text.
    EXPECT_NE(FormValue(requests[0].body, "signature"), FormValue(requests[1].body, "signature"));
}

TEST_F(AdressOPWire, GroupRequestStartsWithAmpersandAndSignsWithTheAccessSecret)
{
    m_server.SetReply("{\"error_code\":0,\"groups\":[]}");
    tagGroupGetListRet ret;
    ASSERT_EQ(CIAdressOP::groupGetList({}, ret, nullptr, nullptr), 0);
    const auto request = Last();
    EXPECT_EQ(request.requestLine, "POST /group/getList.json HTTP/1.1");
    const std::string once = FormValue(request.body, "once");
    // Once there is an access pair, its token joins the sorted names and its secret follows the
    // app secret.
    const std::string signText = std::string("access_token=") + kAccess + "app_key=" + kAppKey +
                                 "once=" + once + "sdk_from=C++version=1.0" + kAppSecret + kAccessSecret;
    // This request has no parameter of its own in front of the common ones, so their leading "&"
    // opens the body.
    EXPECT_EQ(request.body, std::string("&sdk_from=C%2B%2B&app_key=") + kAppKey + "&access_token=" + kAccess +
                                "&version=1%2E0&once=" + once +
                                "&signature=" + Digest(signText, EVP_sha1(), false));
}

TEST_F(AdressOPWire, ItemFilterIsEncodedSoASearchTextCannotAddParameters)
{
    m_server.SetReply("{\"error_code\":0,\"items\":[]}");
    // Pairs a filter with the exact JSON text it must produce.
    struct Case
    {
        tagItemGetListParam param;
        std::string json;
    };
    // The offset is left unset and must be missing from the JSON, not sent as an empty text.
    tagItemGetListParam hint;
    hint.matchHint = "a&b=c";
    hint.rowCount = "20";
    hint.groupIds = {"g1", "g2"};
    tagItemGetListParam chinese;
    chinese.matchHint = "张";
    const Case cases[] = {
        {hint, R"({"groupIds":["g1","g2"],"matchHint":"a&b=c","rowCount":"20"})"},
        {chinese, R"({"matchHint":"张"})"},
        {{}, "null"}, // no filter at all: the object is never made
    };
    for (const Case& c : cases) {
        tagItemGetListRet ret;
        // The blocking call returns before Last reads, so each round sees its own request although
        // the server keeps the earlier ones.
        ASSERT_EQ(CIAdressOP::itemGetList(c.param, ret, nullptr, nullptr), 0);
        const auto request = Last();
        EXPECT_EQ(request.requestLine, "POST /item/getList.json HTTP/1.1");
        ASSERT_EQ(request.body.rfind("items=", 0), 0u) << request.body;
        const std::string items = FormValue(request.body, "items");
        // The JSON is encoded as a whole, quotes and brackets included.
        EXPECT_EQ(items, Encode(c.json));
        EXPECT_EQ(Decode(items), c.json);
        // Had the "&" of the search text gone out raw, the form would hold a parameter b with the
        // value c.
        EXPECT_EQ(FormValue(request.body, "b"), "<missing>");
        const std::string once = FormValue(request.body, "once");
        // The JSON is signed unencoded, and "items" sorts between app_key and once.
        const std::string signText = std::string("access_token=") + kAccess + "app_key=" + kAppKey +
                                     "items=" + c.json + "once=" + once + "sdk_from=C++version=1.0" +
                                     kAppSecret + kAccessSecret;
        EXPECT_EQ(FormValue(request.body, "signature"), Digest(signText, EVP_sha1(), false));
    }
}

// A reply nested deeper than the JSON library goes (it throws past 1000 levels): unreadable, -50, in
// the blocking form and in exactly one completion of a started request, never an exception. Each list
// operation has its own result function (a key keeps its first kind).
template <class Ret> servertest::CDelivery<int> g_nested;
// The record is ignored, as only the number matters; it goes to the delivery that belongs to this
// record type.
template <class Ret> void OnNested(int result, const Ret&)
{
    g_nested<Ret>.Put(result);
}

// Runs one list operation in both forms on the same reply. The type of the passed function settles
// Param and Ret, so one body serves groups and contacts. Use it once for each Ret: the count at
// the end expects a single delivery, and nothing resets it.
template <class Param, class Ret>
void ExpectNestedReplyUnreadable(servertest::CaptureServer& server, const char* member, EN_CALLBACK kind,
                                 int (*list)(const Param&, Ret&, void (*)(int, const Ret&), void*))
{
    // Both runs fail on the same lines, so the trace names the list concerned.
    SCOPED_TRACE(member);
    // The brackets are balanced, so the text is valid JSON and only its depth makes it unreadable:
    // 1001 arrays inside one object give 1002 levels.
    server.SetReply(std::string("{\"error_code\":0,\"") + member + "\":" + std::string(1001, '[') +
                    std::string(1001, ']') + "}");
    Ret ret;
    EXPECT_EQ(list({}, ret, nullptr, nullptr), -50);
    EXPECT_EQ(ret.error_code, -50);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnNested<Ret>), kind);
    // The start itself succeeds; the -50 comes only with the completion.
    ASSERT_EQ(list({}, ret, &OnNested<Ret>, nullptr), 0);
    EXPECT_EQ(g_nested<Ret>.Take(), -50);
    // Checked after the result was taken, so a second completion that has arrived by then would be
    // noticed.
    EXPECT_EQ(g_nested<Ret>.Count(), 1);
}

TEST_F(AdressOPWire, RepliesNestedPastTheJsonLimitAreUnreadable)
{
    ExpectNestedReplyUnreadable(m_server, "groups", EN_IADRESSOP_GROUP_GETLIST, &CIAdressOP::groupGetList);
    ExpectNestedReplyUnreadable(m_server, "items", EN_IADRESSOP_ITEM_GETLIST, &CIAdressOP::itemGetList);
}

TEST_F(AdressOPWire, WithoutAnAddressNothingIsSent)
{
    // The fixture's settings are replaced by a file with no address, while its server keeps
    // listening.
    servertest::WriteConfig(std::string("PellowOPApp_key=") + kAppKey + "\n");
    tagAuthGetTokenRet token;
    EXPECT_EQ(CIAdressOP::authGetToken({}, token, nullptr, nullptr), -2);
    tagGroupGetListRet groups;
    // The started form reports a missing address through its return value at once, and the
    // function must not be called as well.
    EXPECT_EQ(CIAdressOP::groupGetList(
                  {}, groups, [](int, const tagGroupGetListRet&) { FAIL(); }, nullptr),
              -2);
    tagItemGetListRet items;
    EXPECT_EQ(CIAdressOP::itemGetList({}, items, nullptr, nullptr), -2);
    // Shows that -2 was decided before anything went out, not after a failed attempt.
    EXPECT_TRUE(m_server.Requests().empty());
}

// Everything up to and including the first flag is copied, and the rest is encoded: in "x=a=b" the
// second "=" becomes "%3D". A text without the flag gives an empty string, not the text itself.
TEST(AdressOPEncoding, UrlEncodeFromFlagEncodesOnlyWhatFollowsTheFlag)
{
    EXPECT_EQ(CIAdressOPProbe::UrlEncodeFromFlag("&sdk_from=C++", "="), "&sdk_from=C%2B%2B");
    EXPECT_EQ(CIAdressOPProbe::UrlEncodeFromFlag("&version=1.0", "="), "&version=1%2E0");
    EXPECT_EQ(CIAdressOPProbe::UrlEncodeFromFlag("x=a=b", "="), "x=a%3Db");
    EXPECT_EQ(CIAdressOPProbe::UrlEncodeFromFlag("no flag", "="), "");
}

// All but the digits is dropped first, then the tail is kept: "0086 139 1234 5678" has 15 digits
// and loses the leading 4. Shorter numbers stay whole, and a text without digits gives an empty
// string.
TEST(AdressOPNumbers, NumbersKeepTheirLastElevenDigits)
{
    const std::pair<const char*, const char*> cases[] = {
        {"+86 138-0013-8000", "13800138000"},
        {"010-1234567", "0101234567"},
        {"0086 139 1234 5678", "13912345678"},
        {"12345", "12345"},
        {"n/a", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CIAdressOPProbe::DealPhoneNo(in), out) << in;
}

// ---- readers ----

class AdressOPReaders : public ::testing::Test
{
protected:
    // The KEEP values mark the stored pair, so a test can tell an untouched store from an
    // overwritten one.
    void SetUp() override
    {
        CLoginProbe::SetTokens({{"access_token", "KEEP-TOKEN"}, {"access_secret", "KEEP-SECRET"}});
        testsupport::WriteFile(m_folder.Path() + "/WINPY.TXT", "张zhang\n三san\n李li\n");
        CPinyinDict::SetDefaultPath(m_folder.Path() + "/WINPY.TXT");
    }
    // The dictionary path is shared by the process, while the folder belongs to this one test.
    void TearDown() override { CPinyinDict::SetDefaultPath(""); }

    // Reads the store that the list calls sign from, as opposed to the record a reader fills.
    static std::string Stored(const char* domain)
    {
        return CLogin::getLoginInstance()->GetTokenByDomain(domain);
    }

    testsupport::TempDir m_folder;
};

TEST_F(AdressOPReaders, TokenReaderStoresOnlyAWholePairTheServerAccepted)
{
    struct Case
    {
        const char* reply;
        int result;
        const char* token; // in the record
        bool stored;
    };
    // In turn: a foreign root element, success without data, a whole pair with the secret ahead of
    // the token, a pair in a refused reply, and a pair whose token is empty. Only the third may
    // replace the stored pair.
    const Case cases[] = {
        {"<other/>", -50, "", false},
        {"<auth_getToken_response><error_code>0</error_code></auth_getToken_response>", 0, "", false},
        {"<auth_getToken_response><error_code>0</error_code><data><expire_time>7200</expire_time>"
         "<access_secret>S-NEW-1234</access_secret><access_token>T-NEW-1234</access_token></data>"
         "</auth_getToken_response>",
         0, "T-NEW-1234", true},
        {"<auth_getToken_response><error_code>1001</error_code><data><access_token>T-BAD-1234</access_token>"
         "<access_secret>S-BAD-1234</access_secret></data></auth_getToken_response>",
         1001, "T-BAD-1234", false},
        {"<auth_getToken_response><error_code>0</error_code><data><access_token></access_token>"
         "<access_secret>S-HALF-1234</access_secret></data></auth_getToken_response>",
         0, "", false},
    };
    for (const Case& c : cases) {
        // Put back for each case, because the accepted one overwrites both values and would hide
        // what the later ones do.
        CLoginProbe::SetTokens({{"access_token", "KEEP-TOKEN"}, {"access_secret", "KEEP-SECRET"}});
        tagAuthGetTokenRet ret;
        EXPECT_EQ(CIAdressOP::ParseAuthGetTokenRet(c.reply, ret), c.result) << c.reply;
        EXPECT_EQ(ret.error_code, c.result);
        // A refused reply still fills the record, "T-BAD-1234" here; it is the store that must not
        // change.
        EXPECT_EQ(ret.access_token, c.token);
        EXPECT_EQ(Stored("access_token"), c.stored ? "T-NEW-1234" : "KEEP-TOKEN") << c.reply;
        EXPECT_EQ(Stored("access_secret"), c.stored ? "S-NEW-1234" : "KEEP-SECRET") << c.reply;
        if (c.stored) {
            EXPECT_EQ(ret.expire_time, 7200);
        }
    }
}

TEST_F(AdressOPReaders, ContactTableNormalisesNumbersChoosesNamesAndSpellsThem)
{
    std::string longName;
    for (int i = 0; i < 50; ++i)
        longName += "张"; // 150 bytes
    // Raw strings hand the JSON escapes to the reader untouched; the literal is broken once to let
    // in the long name. Each contact from c2 on tries one rule of its own.
    const std::string reply = R"({"error_code":0,"error_msg":"ok","totalCount":7,"items":[
        {"contactId":12,"groups":["3",5],"name":"","familyName":"张","givenName":"三",
         "mobile":["+86 138-0013-8000"],"homeMobile":["12345"],"workTel":["010-1234567"],"otherTel":["n/a"],
         "note":["hi \u0041"]},
        {"contactId":"c2","nickName":"Nick","mobile":["008613912345678"]},
        {"contactId":"c3","name":")" +
                              longName + R"("},
        {"contactId":"c4","name":"AS","familyName":"Smith","givenName":"Alex"},
        {"contactId":"c5","groups":[{"x":1}],"name":"Five"},
        {"contactId":"c6","name":"Quote \"q\" http:\/\/x\/y 李?"},
        {"contactId":"c7","name":"Seven","mobile":"13800138000"}
    ]})";
    tagItemGetListRet ret;
    ASSERT_EQ(CIAdressOP::ParseItemGetListRet(reply, ret), 0);
    EXPECT_EQ(ret.error_msg, "ok");
    EXPECT_EQ(ret.totalCount, 7);
    ASSERT_EQ(ret.items.size(), 7u);

    const tagItemInfo& first = ret.items[0];
    // The id came as the number 12 and the groups as "3" and 5; the reader settles on text for ids
    // and on int for groups.
    EXPECT_EQ(first.contactId, "12");
    EXPECT_EQ(first.groups, (std::vector<int>{3, 5}));
    // An empty name counts as none, so family and given name are joined.
    EXPECT_EQ(first.name, "张三");
    EXPECT_EQ(first.szNameSpell, "zhangsan");
    // Collects mobile, home mobile, work and other numbers in that order. "n/a" has no digits but
    // still leaves an empty entry, so the list has four.
    EXPECT_EQ(first.mobile, (std::vector<std::string>{"13800138000", "12345", "0101234567", ""}));
    // The work number also stays in its own list, in the same normalised form.
    EXPECT_EQ(first.workTel, (std::vector<std::string>{"0101234567"}));
    EXPECT_EQ(first.note, (std::vector<std::string>{"hi A"}));

    // With neither a full name nor family and given names, the nickname is used. Latin letters add
    // nothing to the spelling.
    EXPECT_EQ(ret.items[1].name, "Nick");
    EXPECT_EQ(ret.items[1].szNameSpell, "");
    EXPECT_EQ(ret.items[1].mobile, (std::vector<std::string>{"13912345678"}));

    // Cut on a character boundary: 33 whole characters, 99 bytes.
    EXPECT_EQ(ret.items[2].name, longName.substr(0, 99));
    // Spelled from the cut name, 33 times the five letters of "zhang"; the uncut name would give
    // 250 letters.
    EXPECT_EQ(ret.items[2].szNameSpell.size(), 33u * 5);

    // "AS" does not win against the two name parts, which are joined family name first and without
    // a blank.
    EXPECT_EQ(ret.items[3].name, "SmithAlex");

    // A member of an unexpected type ends that contact where it stood; the next ones are read.
    EXPECT_EQ(ret.items[4].contactId, "c5");
    EXPECT_TRUE(ret.items[4].name.empty());

    // Escapes are the JSON parser's: nothing is lost before parsing.
    EXPECT_EQ(ret.items[5].name, "Quote \"q\" http://x/y 李?");
    // Only the character found in the dictionary is spelled; letters, marks and the question mark
    // are passed over.
    EXPECT_EQ(ret.items[5].szNameSpell, "li");

    // The name is read before the numbers, so a plain text where a list belongs costs only the
    // numbers.
    EXPECT_EQ(ret.items[6].name, "Seven");
    EXPECT_TRUE(ret.items[6].mobile.empty());
}

TEST_F(AdressOPReaders, ContactReaderEdges)
{
    tagItemGetListRet none;
    // The total is read even from a refused reply without any contacts.
    EXPECT_EQ(CIAdressOP::ParseItemGetListRet(R"({"error_code":3,"totalCount":4})", none), 3);
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.totalCount, 4);

    // A wrong type in error_code spoils the whole reply, unlike one inside a contact, and so does
    // a root that is not an object.
    for (const char* bad : {"not json", R"({"error_code":"x"})", "[1,2]"}) {
        tagItemGetListRet ret;
        EXPECT_EQ(CIAdressOP::ParseItemGetListRet(bad, ret), -50) << bad;
        EXPECT_EQ(ret.error_code, -50);
    }

    // Without a dictionary the spelling stays empty and the rest is read.
    CPinyinDict::SetDefaultPath(m_folder.Path() + "/missing.txt");
    tagItemGetListRet ret;
    // A reply without error_code counts as success.
    ASSERT_EQ(CIAdressOP::ParseItemGetListRet(R"({"items":[{"name":"张三","mobile":["1"]}]})", ret), 0);
    ASSERT_EQ(ret.items.size(), 1u);
    EXPECT_EQ(ret.items[0].szNameSpell, "");
    EXPECT_EQ(ret.items[0].mobile, (std::vector<std::string>{"1"}));
}

TEST_F(AdressOPReaders, GroupReaderKeepsGoingPastAMemberOfTheWrongType)
{
    const std::string reply = R"({"error_code":0,"error_msg":"","groups":[
        {"groupId":"g1","isFake":0,"totalCount":3,"createTime":"20240101","groupName":"Fam\\u0041",
         "contactUserId":"u1"},
        {"groupId":"g2","isFake":"yes"},
        7,
        {"groupId":"g4","totalCount":1}
    ]})";
    tagGroupGetListRet ret;
    ASSERT_EQ(CIAdressOP::ParseGroupGetListRet(reply, ret), 0);
    // Each of the four entries takes a place, even the bare 7, so positions in the result match
    // those in the reply.
    ASSERT_EQ(ret.groups.size(), 4u);
    EXPECT_EQ(ret.groups[0].groupName, "FamA");
    EXPECT_EQ(ret.groups[0].totalCount, 3);
    EXPECT_EQ(ret.groups[0].contactUserId, "u1");
    // The id is read ahead of the member with the wrong type and so survives.
    EXPECT_EQ(ret.groups[1].groupId, "g2");
    EXPECT_TRUE(ret.groups[2].groupId.empty());
    EXPECT_EQ(ret.groups[3].groupId, "g4");
    EXPECT_EQ(ret.groups[3].totalCount, 1);

    // A reply cut off, a wrong type in error_code, and a root that is a text: none of them can be
    // read as a list.
    for (const char* bad : {"{", R"({"error_code":[1]})", "\"text\""}) {
        tagGroupGetListRet broken;
        EXPECT_EQ(CIAdressOP::ParseGroupGetListRet(bad, broken), -50) << bad;
    }
}

// ---- completion of a started request ----

std::atomic<int> g_groupCalls{0};
// These three are written before the atomic counter goes up, so whoever sees the new count sees
// their values too.
int g_groupResult = 0;
size_t g_groupCount = 0;
void* g_groupUser = nullptr;

// Keeps only the number of groups and not the record, which belongs to the dispatcher.
void OnGroups(int result, const tagGroupGetListRet& ret)
{
    g_groupResult = result;
    g_groupCount = ret.groups.size();
    g_groupUser = ret.pUser;
    ++g_groupCalls;
}

TEST(AdressOPCompletion, AGroupOfTheWrongTypeStillReachesTheCallersFunction)
{
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnGroups), EN_IADRESSOP_GROUP_GETLIST);
    int user = 0;
    // The status 0 says that a reply came, so its text is parsed. The function has run by the time
    // the call returns, which is why the checks need no waiting.
    CServerCallBack::AsyncServerCallback(R"({"error_code":0,"groups":[{"groupId":"a","totalCount":[1]},{}]})",
                                         0, reinterpret_cast<void*>(&OnGroups), &user, "");
    EXPECT_EQ(g_groupCalls, 1);
    EXPECT_EQ(g_groupResult, 0);
    EXPECT_EQ(g_groupCount, 2u);
    EXPECT_EQ(g_groupUser, &user);

    // A failed transport: the status goes straight to the caller's function with an empty list of
    // groups.
    CServerCallBack::AsyncServerCallback("-10", -10, reinterpret_cast<void*>(&OnGroups), &user, "");
    EXPECT_EQ(g_groupCalls, 2);
    EXPECT_EQ(g_groupResult, -10);
    EXPECT_EQ(g_groupCount, 0u);
}

// ---- open-interface session ----

TEST(AuthSession, FormIsSignedWithTheEncodedTokenAndTheTransportStatusReturned)
{
    const std::string apiKey = "11112222333344445555666677778888";
    const std::string secret = "99990000aaaabbbbccccddddeeeeffff";
    servertest::RememberSecret(apiKey);
    servertest::RememberSecret(secret);
    CHttpX::StartUp();
    // Outlives the block below, so that the address can be used again once its server is gone.
    std::string deadUrl;
    {
        servertest::CaptureServer server("<auth_getSession_response/>");
        deadUrl = server.Url();
        servertest::WriteConfig("MoblieSessionUrl=" + server.Url() + "\nMoblieCreateApp_key=" + apiKey +
                                "\nMoblieSessionApp_secret=" + secret + "\nIWendleDomains=weibo.example\n");
        // Stored under the domain named in the settings. The "+" and "=" in the token make its
        // encoding visible.
        CLoginProbe::SetTokens({{"weibo.example", "to+ken=1234"}});
        tagGetSessionRet ret;
        // The reply holds no session and the call still returns 0, because it reports only that an
        // answer arrived.
        EXPECT_EQ(CIAuth::getSession({}, ret), 0);
        ASSERT_TRUE(server.WaitFor(1));
        const auto request = server.Requests()[0];
        EXPECT_EQ(request.requestLine, "POST /auth/getSession.xml HTTP/1.1");
        EXPECT_NE(request.head.find("Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"),
                  std::string::npos);
        // Sorted names with the secret at the end, as on the open platform, but the token is
        // signed in its encoded form, there is no once-value, and the digest is MD5 in capitals.
        const std::string signText = "api_key=" + apiKey + "auth_token=to%2Bken%3D1234v=2.0" + secret;
        EXPECT_EQ(request.body, "api_key=" + apiKey + "&v=2.0&auth_token=to%2Bken%3D1234&mi_sig=" +
                                    Digest(signText, EVP_md5(), true));
    }
    // The server ended with the block, so nothing answers at this address and the request fails in
    // transport.
    servertest::WriteConfig("MoblieSessionUrl=" + deadUrl + "\n");
    tagGetSessionRet ret;
    EXPECT_LT(CIAuth::getSession({}, ret), 0);
    // The parser itself does judge the content: an empty text and a response element with nothing
    // in it both give -1, though the call above returned 0 for that same element.
    EXPECT_EQ(CIAuth::ParseGetSessionRet("", ret), -1);
    EXPECT_EQ(CIAuth::ParseGetSessionRet("<auth_getSession_response/>", ret), -1);
    CHttpX::ShutDown();
}

} // namespace
