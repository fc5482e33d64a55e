// CLogin: the messenger portal's single sign-in. A sign-in proves the password with the "v4" digest
// and names the service domains it wants; the portal answers one credential per domain, which becomes
// the token map. A keep-alive trades the portal session cookie "ssic" for fresh credentials. Picture
// and SMS verify codes come from the portal's verify-code host.
//
// Every value taken from outside goes into an address or a form body percent-encoded (letters and
// digits stay, so the usual values go out as before); the domain list is already in its encoded form
// ("%3b" between names) and goes in as it is. The token map changes only when a sign-in or keep-alive
// succeeds: a refusal or a broken exchange keeps the tokens the session holds.
#include "inc/server/src/Login.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/toolsHelp/Base64.h"
#include "inc/toolsHelp/DigestHex.h"
#include "inc/toolsHelp/Sha1.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <cstdlib>
#include <cstring>

namespace {

// Sign-in sends GET with a query to this page, and keep-alive sends POST with the session cookie.
// Both replies are read by the same parser.
constexpr const char* kSignInPath = "/ssiportal/SSIAppSignInV4.aspx";
constexpr const char* kPictureAlgorithm = "picc-PasswordErrorMax";
constexpr const char* kXmlHeader =
    "Accept: text/xml, */*\r\nContent-Type: text/xml;UTF-8\r\nConnection: close\r\n";
constexpr const char* kKeepActiveAgent = "Ombra 2.0/PC 2.3.0310";
constexpr const char* kSmsAgent = "Ombra2.0/PC 4.6.0680";
// The portal's own host name, which its server-test page expects in the Host line.
constexpr const char* kPortalHost = "ssiportal.messenger.local";
// The sign-in and SMS parsers return this for an unusable reply; the picture parser returns -1
// instead.
constexpr int kParseError = -50;

// A value for an address or a form body: converted to UTF-8, then percent-encoded.
std::string Q(const std::string& value)
{
    return UrlEncode(AnsiToUtf8(value));
}

void ParseError(const char* function)
{
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "Parse Error!");
}

// The digest comes back in two forms: the raw 20 bytes in the caller's buffer and the hex text as
// the result. LoginDigest hashes the raw bytes again and sends the hex text.
std::string Sha1(const void* data, size_t length, unsigned char digest[20])
{
    SHA1_CTX context;
    SHA1Init(&context);
    SHA1Update(&context, data, static_cast<uint32_t>(length));
    SHA1Final(&context, digest);
    return DigestToHex(digest, 20);
}

// The key is the caller's function, which the operations passed along as a plain pointer. The cast
// is unchecked, so Record must be exactly the record type in that function's signature. With a
// null key nobody is told, but a handler's token update has still taken place.
template <class Record> void CallKey(void* key, int result, const Record& record)
{
    if (key)
        reinterpret_cast<void (*)(int, const Record&)>(key)(result, record);
}

} // namespace

std::string CLogin::LoginDigest(const std::string& domain, const std::string& password,
                                const std::string& userId)
{
    const std::string text = domain + ":" + password;
    unsigned char first[20];
    const std::string hex = Sha1(text.data(), text.size(), first);
    // CreateLoginRequest adds "&userid=" under this same condition. The two must stay in step,
    // because the digest has one round without a user id and two with it.
    if (userId.empty())
        return hex;
    // The shifts fix the byte order whatever machine this runs on. The user id "258" is 0x102 and
    // gives the bytes 2, 1, 0, 0.
    const uint32_t id = static_cast<uint32_t>(std::atoi(userId.c_str()));
    unsigned char block[24] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                               static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    // The second round takes the 20 raw bytes of the first digest, not its 40 hex digits; with the
    // 4 bytes of the id they fill the block of 24 exactly.
    std::memcpy(block + 4, first, sizeof first);
    unsigned char second[20];
    return Sha1(block, sizeof block, second);
}

void CLogin::CreateLoginRequest(const tagLoginServerParam& param, tagAsyncClientHTTPServerParam& request)
{
    const auto config = Config();
    request.strMethod = "GET";
    // Only one account is sent, the first one that is filled in: mobile number, then sid, then
    // email. With both a mobile number and an email, the email does not reach the portal.
    std::string account;
    if (!param.strMobileNo.empty())
        account = "mobileno=" + Q(param.strMobileNo);
    else if (!param.strSid.empty())
        account = "sid=" + Q(param.strSid);
    else if (!param.strEmail.empty())
        account = "email=" + Q(param.strEmail);
    else {
        // Returning here leaves the address empty, which is the sign by which LoginServer
        // recognises that there is nothing to send.
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CLogin::CreateLoginRequest", "account invalid");
        return;
    }
    // The domain list comes from the global configuration, not from this object's copy. Passing it
    // through Q would encode the percent signs again and turn "%3b" into "%253b", which no longer
    // separates the names.
    std::string url = AnsiToUtf8(config->ChirrupServerIp) + kSignInPath + "?" + account +
                      "&domains=" + AnsiToUtf8(CIConfig::GetConfigParam()->AppDomains);
    // The value typed by the user switches on all three parameters. A picture id without a value
    // is not sent, so a first sign-in goes out without any of them.
    if (!param.strVerifyCodeValue.empty())
        url += "&pid=" + Q(param.strVerifyPictureId) + "&pic=" + Q(param.strVerifyCodeValue) +
               "&algorithm=" + kPictureAlgorithm;
    // The type is only announced to the portal; LoginDigest computes the same digest whatever
    // iPswType holds. The verify domain is part of the hashed text, so a different domain in the
    // configuration changes every digest.
    url += "&v4digest-type=" + std::to_string(param.iPswType) +
           "&v4digest=" + LoginDigest(config->AasVerifyDomain, param.strPassword, param.strUserId);
    if (!param.strUserId.empty())
        url += "&userid=" + Q(param.strUserId);
    request.strUrl = url;
    request.strHeader = kXmlHeader;
}

int CLogin::LoginServer(const tagLoginServerParam& param, LoginServerCallback callback, void* user)
{
    {
        // The inner block releases the lock before the request is built. CreateLoginRequest calls
        // Config(), which needs the configuration copy guarded by this same mutex, and a
        // std::mutex must not be locked twice by one thread. The account texts are recorded even
        // when the sign-in then returns -1.
        std::lock_guard<std::mutex> lock(m_lockState);
        m_strMobileNo = param.strMobileNo;
        m_strEmail = param.strEmail;
        m_strSid = param.strSid;
    }
    tagAsyncClientHTTPServerParam request;
    CreateLoginRequest(param, request);
    // Without an account there is nothing to ask the portal: no request, no completion.
    if (request.strUrl.empty())
        return -1;
    // The pointer travels with the request and comes back to the caller as pUser in the reply
    // record.
    request.lpUser = user;
    return PostRequest(request, reinterpret_cast<void*>(callback), EN_LOGIN_LOGINSERVER);
}

void CLogin::CreateKeepActiveRequest(const tagKeepActiveParam& param, tagAsyncClientHTTPServerParam& request)
{
    const std::string portal = Config()->ChirrupServerIp;
    request.strMethod = "POST";
    request.strUrl = portal + kSignInPath;
    const size_t slashes = portal.find("//");
    const std::string host = slashes == std::string::npos ? portal : portal.substr(slashes + 2);
    request.strHeader = AnsiToUtf8(std::string("User-Agent:") + kKeepActiveAgent + "\r\nHost:" + host +
                                   "\r\nContent-Type:application/x-www-form-urlencoded; charset=utf-8");
    // The caller passes the domain names already joined in their encoded form, as in the sign-in
    // address, so they are not encoded again here.
    request.strBody = AnsiToUtf8("domains=" + param.strDomains);
    // The session credential is not part of the request record: it is stored as a cookie for this
    // address. The address must therefore be complete before this call, and the call must come
    // before PostRequest sends. It also means that building this request has an effect outside the
    // record.
    CHttpX::SetCookie(request.strUrl.c_str(), "ssic", param.strSsiCredential.c_str());
}

int CLogin::KeepActive(const tagKeepActiveParam& param, LoginServerCallback callback)
{
    tagAsyncClientHTTPServerParam request;
    CreateKeepActiveRequest(param, request);
    return PostRequest(request, reinterpret_cast<void*>(callback), EN_LOGIN_KEEPACTIVE);
}

void CLogin::CreatePictureVerifyCodeRequest(const tagPictureVerifyCodeParam& param,
                                            tagAsyncClientHTTPServerParam& request)
{
    // The scheme is put in front here, so the configured verify server has to be a bare host. The
    // SMS request relies on the same.
    request.strMethod = "GET";
    request.strUrl = "http://" + Config()->ChirrupVerifyServer +
                     "/nav/GetPicCodeV4.aspx?Algorithm=" + Q(param.strAlgorithm);
}

int CLogin::GetPictureVerifyCode(const tagPictureVerifyCodeParam& param, PictureVerifyCodeCallback callback)
{
    tagAsyncClientHTTPServerParam request;
    CreatePictureVerifyCodeRequest(param, request);
    return PostRequest(request, reinterpret_cast<void*>(callback), EN_LOGIN_PICTUREVERIFYCODE);
}

void CLogin::CreateSmsVerifyCodeRequest(const tagSmsVerifyCodeParam& param,
                                        tagAsyncClientHTTPServerParam& request)
{
    const auto config = Config();
    request.strMethod = "POST";
    request.strUrl = AnsiToUtf8("http://" + config->ChirrupVerifyServer + "/nav/SendSmsPwd.aspx");
    // The body is built before the header because Content-Length needs its size. That size is
    // already the number of bytes sent, since the values are converted and encoded at this point.
    request.strBody = "PicCertSessionId=" + Q(param.strCertSessionId) +
                      "&PicCertCode=" + Q(param.strCertCode) + "&MobileNo=" + Q(param.strMobileNumber);
    request.strHeader = AnsiToUtf8("Host: " + config->ChirrupServerIp + "\r\nAccept: */*" +
                                   "\r\nContent-Type: application/x-www-form-urlencoded; charset=utf-8" +
                                   "\r\nContent-Length: " + std::to_string(request.strBody.size()) +
                                   "\r\nUser-Agent: " + kSmsAgent + "\r\nConnection: Keep-Alive" +
                                   "\r\nCache-Control: no-cache");
}

int CLogin::GetSmsVerifyCode(const tagSmsVerifyCodeParam& param, SmsVerifyCodeCallback callback)
{
    tagAsyncClientHTTPServerParam request;
    CreateSmsVerifyCodeRequest(param, request);
    return PostRequest(request, reinterpret_cast<void*>(callback), EN_LOGIN_SMSVERIFYCODE);
}

void CLogin::CreateTestServerOnlineRequest(const tagTestServerOnlineParam&,
                                           tagAsyncClientHTTPServerParam& request)
{
    request.strMethod = "GET";
    request.strUrl = "http://" + Config()->ChirrupServerIp + "/SSIPortal/TC.htm";
    request.strHeader = AnsiToUtf8(std::string("Host:") + kPortalHost + "\nContent-Length:0");
}

int CLogin::TestIsServerOnline(const tagTestServerOnlineParam& param, TestServerOnlineCallback callback)
{
    tagAsyncClientHTTPServerParam request;
    CreateTestServerOnlineRequest(param, request);
    return PostRequest(request, reinterpret_cast<void*>(callback), EN_LOGIN_TESTSERVERONLINE);
}

// There are three kinds of result: 0 for success, the portal's own status code for a refusal, and
// -50 for a reply that cannot be judged. Only the first lets the handlers touch the token map.
int CLogin::ParseLoginServerRet(const std::string& body, tagLoginServerRet& ret)
{
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(body));
    if (!xml.FindElem("results")) {
        ParseError("CLogin::ParseLoginServerRet");
        return kParseError;
    }
    // A reply that does not say how it went is no success.
    int status = 0;
    if (!CServerRequest::DecimalValue(xml.GetAttrib("status-code"), status))
        return kParseError;
    // A refusal keeps the portal's number, so a status code of 401 is returned as 401. When the
    // portal wants a picture code, the "verification" attributes tell the caller which algorithm
    // to request and what text to show.
    if (status != 200) {
        if (xml.FindChildElem("verification")) {
            ret.strAlgorithm = xml.GetChildAttrib("algorithm");
            ret.strType = xml.GetChildAttrib("type");
            ret.strText = xml.GetChildAttrib("text");
            ret.strTips = xml.GetChildAttrib("tips");
        }
        return status;
    }
    if (!xml.FindChildElem("user"))
        return 0;
    // These are attributes of "user" as a child element, so they must be read before IntoElem
    // makes "user" the current element. After that step, child lookups search inside it, where
    // "credentials" stands.
    ret.strUri = xml.GetChildAttrib("uri");
    ret.strMobileNo = xml.GetChildAttrib("mobile-no");
    ret.iUserStatus = std::atoi(xml.GetChildAttrib("user-status").c_str());
    ret.strUserId = xml.GetChildAttrib("user-id");
    xml.IntoElem();
    if (!xml.FindChildElem("credentials"))
        return 0;
    xml.IntoElem();
    // Each call moves on to the next "credential", which is what ends the loop. If a domain
    // appears twice, the later value overwrites the earlier one: "1" and then "2" leaves "2".
    while (xml.FindChildElem("credential"))
        ret.mapCredentials[xml.GetChildAttrib("domain")] = xml.GetChildAttrib("c");
    return 0;
}

int CLogin::ParseKeepActiveServerRet(const std::string& body, tagLoginServerRet& ret)
{
    return ParseLoginServerRet(body, ret);
}

void CLogin::HandleLoginServerResponse(const std::string& body, int status, void* key, void* user,
                                       const std::string&)
{
    tagLoginServerRet ret;
    ret.pUser = user;
    // The parser is handed over as a function, so CompletionResult combines the transport status
    // with the parse result. The caller's function is called in every case, so on a failure it can
    // receive a record that is mostly empty.
    const int result = CServerCallBack::CompletionResult(status, "CLogin::HandleLoginServerResponse",
                                                         [&] { return ParseLoginServerRet(body, ret); });
    // The tokens are replaced before the caller's function runs, so GetTokenByDomain called from
    // inside it already returns the new ones.
    if (result == 0)
        ReplaceTokenMap(ret.mapCredentials);
    CallKey(key, result, ret);
}

void CLogin::HandleKeepActiveResponse(const std::string& body, int status, void* key)
{
    // KeepActive takes no user pointer, so unlike a sign-in this record's pUser is not set from
    // the request.
    tagLoginServerRet ret;
    const int result = CServerCallBack::CompletionResult(status, "CLogin::HandleKeepActiveResponse",
                                                         [&] { return ParseKeepActiveServerRet(body, ret); });
    if (result == 0)
        ReplaceTokenMap(ret.mapCredentials);
    CallKey(key, result, ret);
}

int CLogin::ParsePictureVerifyCodeRet(const std::string& body, tagPictureVerifyCodeRet& ret)
{
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(body));
    if (!xml.FindElem("results")) {
        ParseError("CLogin::ParsePictureVerifyCodeRet");
        return -1;
    }
    if (!xml.FindChildElem("pic-certificate"))
        return -1;
    // The id is stored before the picture is checked, so after a failure the record can hold an id
    // with an empty strPic. The result decides, not the id.
    ret.strId = xml.GetChildAttrib("id");
    // The picture is exactly the bytes "pic" stands for; one that is missing or does not decode cannot
    // be shown, so the caller asks again instead of showing nothing.
    std::string picture;
    if (!DecodeBase64Exactly(xml.GetChildAttrib("pic"), picture) || picture.empty()) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CLogin::ParsePictureVerifyCodeRet",
                              "the picture is missing or no Base64 text");
        return -1;
    }
    // These are the decoded image bytes, which may include zero bytes, so readers must go by the
    // string's size and not treat it as C text.
    ret.strPic = std::move(picture);
    return 0;
}

void CLogin::HandlePictureVerifyCodeResponse(const std::string& body, int status, void* key)
{
    tagPictureVerifyCodeRet ret;
    const int result =
        CServerCallBack::CompletionResult(status, "CLogin::HandlePictureVerifyCodeResponse",
                                          [&] { return ParsePictureVerifyCodeRet(body, ret); });
    CallKey(key, result, ret);
}

int CLogin::ParseSmsVerifyCodeRet(const std::string& body, tagSmsVerifyCodeRet& ret)
{
    // This test has to come before the parse: an empty text has no "results" root and would
    // otherwise be reported as a parse error, although here it means that the SMS was accepted.
    if (body.empty()) {
        ret.iCode = 0;
        ret.strUserMsg = "Success.";
        return 0;
    }
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(body));
    if (!xml.FindElem("results")) {
        ParseError("CLogin::ParseSmsVerifyCodeRet");
        return kParseError;
    }
    // Anything but an empty body or an error element says nothing about the SMS: no success.
    if (!xml.FindChildElem("error"))
        return kParseError;
    // The code is both stored and returned, so the caller sees the same number as the result and
    // in the record. On a parse error only the result carries it.
    ret.iCode = std::atoi(xml.GetChildAttrib("code").c_str());
    ret.strUserMsg = xml.GetChildAttrib("user-msg");
    return ret.iCode;
}

void CLogin::HandleSmsVerifyCodeResponse(const std::string& body, int status, void* key)
{
    tagSmsVerifyCodeRet ret;
    const int result = CServerCallBack::CompletionResult(status, "CLogin::HandleSmsVerifyCodeResponse",
                                                         [&] { return ParseSmsVerifyCodeRet(body, ret); });
    CallKey(key, result, ret);
}

void CLogin::HandleTestServerOnlineResponse(const std::string&, int status, void* key)
{
    // The body is ignored and the status is passed on as it came, without CompletionResult, so the
    // caller must read this result as a transport status. The record is empty and only satisfies
    // the signature.
    CallKey(key, status, tagTestServerOnlineRet{});
}
