// CLogin: the account portal of the product's own account service (login page, login, login with
// another service's credential, ticket validation, logout, send code, register, register and log in)
// and the authentication server's dynamic password. A login's service ticket becomes the "BrindleHao"
// token, which the address book later signs in with.
//
// Every value goes into the address percent-encoded (an account such as "a+b&c@x.org" reaches the
// server as it is); passwords leave only as the uppercase hex of their MD5 digest. Replies are looked
// up by child name, so the order of the server's elements does not matter.
#include "inc/server/src/Login.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/Md5.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <cstdlib>

namespace {

// This goes out in front of the XML document in getDyncPasswd, and on its own as the whole body of
// the account-portal requests, whose parameters all travel in the address.
constexpr const char* kDeclaration = "<?xml version='1.0' encoding='UTF-8' standalone='no' ?>\r\n";
constexpr const char* kXmlHeader =
    "Accept: text/xml, */*\r\nContent-Type: text/xml;UTF-8\r\nConnection: close\r\n";
// The first three header lines repeat kXmlHeader, so a change to them belongs in both texts. Each
// text ends with a line break, which is what lets getDyncPasswd append the user agent directly as
// the next header line.
constexpr const char* kPortalHeader = "Accept: text/xml, */*\r\nContent-Type: text/xml;UTF-8\r\nConnection: "
                                      "close\r\nchannel: derazavo_ovqzpc\r\n";
// ReadResponse writes the same number as the text "-50" into the record. Change both together, or
// the return value and the record's error code will disagree.
constexpr int kParseError = -50;

// The conversion to UTF-8 has to come first, because percent-encoding works on bytes and the
// escapes must spell the UTF-8 form. Without the encoding an "&" inside a value would end it and
// begin another parameter.
std::string Q(const std::string& value)
{
    return UrlEncode(AnsiToUtf8(value));
}

// P(x): the password as the account service knows it.
std::string PasswordDigest(const std::string& password)
{
    // The digest covers the caller's bytes as they stand, with no conversion to UTF-8 before it.
    // Its hex digits can stand in an address without percent-encoding.
    return Md5Hex(password);
}

// The key brings its own "&" and "=", so an empty value drops the whole parameter instead of
// sending a bare name. With the key "&once=", the value "7" gives "&once=7" and an empty value
// gives an empty text.
std::string Optional(const char* key, const std::string& value)
{
    return value.empty() ? std::string() : key + Q(value);
}

// The account, code, password, credential and once parts that register and register-and-login share.
std::string RegisterParts(const tagNimbraRegisterParam& param)
{
    std::string parts;
    // The code decides for both parameters: without one, the account is left out even when it is
    // filled in. With account "a", code "12" and neither credential nor once, the result is
    // "&account=a&code=12&password=" and the digest.
    if (!param.strCode.empty())
        parts += "&account=" + Q(param.strAccount) + "&code=" + Q(param.strCode);
    parts += "&password=" + PasswordDigest(param.strPassword);
    // These three parameters form one group, the same one NimbraThirdLogin sends, and the type is
    // dropped when there is no credential for it to describe.
    if (!param.strCredential.empty())
        parts += "&gateway=1&credential=" + Q(param.strCredential) + "&type=" + Q(param.strType);
    return parts + Optional("&once=", param.strOnce);
}

// Positions xml on the root "response" and reads the head every account-portal reply has; false
// (logged) without that root.
bool ReadResponse(const std::string& reply, CMarkup& xml, std::string& errorCode, std::string& msg,
                  const char* function)
{
    // Set before the parse, so that a reply without the root still leaves a code in the caller's
    // record. The message is not touched in that case.
    errorCode = "-50";
    // Replies arrive as UTF-8 and are converted once as a whole, so every text read from the
    // document afterwards is already in the ANSI form the callers work with. This is the reverse
    // of what Q does.
    xml.SetDoc(Utf8ToAnsi(reply));
    if (!xml.FindElem("response")) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "Parse Error!");
        return false;
    }
    errorCode = ChildText(xml, "error_code");
    msg = ChildText(xml, "msg");
    return true;
}

// The children of "data" (an empty text each when "data" is absent).
void ReadData(CMarkup& xml, std::initializer_list<std::pair<const char*, std::string*>> fields)
{
    // ReadResponse has already looked up children here, so the search must start again from the
    // first one. Otherwise a "data" element standing before the last one found would be missed.
    // Without "data" the fields stay as they were handed in, which is empty in a fresh record.
    xml.ResetChildPos();
    if (!xml.FindChildElem("data"))
        return;
    xml.IntoElem();
    for (const auto& [name, field] : fields)
        *field = ChildText(xml, name);
    // Entering "data" made it the current element; this steps back so that the caller finds xml on
    // the root again.
    xml.OutOfElem();
}

int ErrorCode(const std::string& text)
{
    return std::atoi(text.c_str());
}

} // namespace

// The definition can stay in this source file because the operations that use it are here too; a
// use from another source file would need it in the header. Ret is deduced from both the record
// and the parser, so pairing an operation with a parser for a different record does not compile.
template <typename Ret>
int CLogin::SendAndParse(const std::string& url, const std::string& method, const std::string& header,
                         const std::string& body, void* key, void* user, Ret& ret,
                         int (CLogin::*parse)(const std::string&, Ret&))
{
    std::string reply;
    const int result = SendAccountRequest(url, method, header, body, key, user, reply);
    // With a key the result only tells whether the request was started: there is no reply yet, and
    // ret stays untouched. Without a key a transport failure also returns before the parser, so
    // ret is filled only after a completed exchange.
    if (key || result != 0)
        return result;
    return (this->*parse)(reply, ret);
}

int CLogin::getDyncPasswd(const tagGetDyncPasswdParam& param, tagGetDyncPasswdRet& ret, void* key, void* user)
{
    // Here the parameters travel as XML elements in the body, not in the address, so Q is not
    // used; the finished document is converted to UTF-8 in one step when it is sent.
    CMarkup xml;
    xml.AddElem("root");
    xml.AddChildElem("account", param.strAccount);
    xml.AddChildElem("random", param.strRandom);
    xml.AddChildElem("mode", param.strMode);
    xml.AddChildElem("reqType", param.strReqType);
    const std::string url = Config()->AasServer + "/varrow/getDyncPasswd.do";
    return SendAndParse(url, "POST", kXmlHeader + CAas::GetUserAgent(),
                        AnsiToUtf8(kDeclaration + xml.GetDoc()), key, user, ret, &CLogin::ParseGetDyncPasswd);
}

int CLogin::ParseGetDyncPasswd(const std::string& reply, tagGetDyncPasswdRet& ret)
{
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(reply));
    // The authentication server answers with the root "root" and the children "return" and "desc",
    // so ReadResponse, which expects "response", cannot be used. When the root is missing, ret is
    // left as it was.
    if (!xml.FindElem("root")) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CLogin::ParseGetDyncPasswd", "Parse Error!");
        return kParseError;
    }
    ret.strReturn = ChildText(xml, "return");
    ret.strDesc = ChildText(xml, "desc");
    return ErrorCode(ret.strReturn);
}

int CLogin::NimbraLoginShow(const tagNimbraLoginShowParam& param, tagNimbraLoginShowRet& ret, void* key,
                            void* user)
{
    // One snapshot serves the whole address, so the host and the appid come from the same
    // configuration even if InitConfigParam runs meanwhile. The shared pointer keeps that snapshot
    // alive until the address is built. The other portal operations do the same.
    const auto config = Config();
    const std::string url = config->NimbraLoginUrl + "/login.html?appid=" + Q(config->NimbraLoginAppid) +
                            Optional("&once=", param.strOnce);
    return SendAndParse(url, "POST", kPortalHeader, kDeclaration, key, user, ret,
                        &CLogin::ParseNimbraLoginShow);
}

int CLogin::NimbraLogin(const tagNimbraLoginParam& param, tagNimbraLoginShowRet& ret, void* key, void* user)
{
    const auto config = Config();
    const std::string url = config->NimbraLoginUrl + "/login.xml?appid=" + Q(config->NimbraLoginAppid) +
                            "&service=" + Q(config->NimbraLoginService) + "&account=" + Q(param.strAccount) +
                            "&password=" + PasswordDigest(param.strPassword) +
                            Optional("&once=", param.strOnce);
    return SendAndParse(url, "POST", kPortalHeader, kDeclaration, key, user, ret,
                        &CLogin::ParseNimbraLoginShow);
}

int CLogin::NimbraThirdLogin(const tagNimbraThirdLoginParam& param, tagNimbraLoginShowRet& ret, void* key,
                             void* user)
{
    const auto config = Config();
    // This goes to the same login.xml as NimbraLogin, with the credential group in place of
    // account and password, and is the one portal operation sent with GET. The reply goes through
    // the same parser, so its ticket is stored in the same way.
    const std::string url = config->NimbraLoginUrl + "/login.xml?appid=" + Q(config->NimbraLoginAppid) +
                            "&gateway=1&credential=" + Q(param.strCredential) + "&type=" + Q(param.strType) +
                            Optional("&once=", param.strOnce);
    return SendAndParse(url, "GET", kPortalHeader, kDeclaration, key, user, ret,
                        &CLogin::ParseNimbraLoginShow);
}

int CLogin::NimbraValidate(const tagNimbraValidateParam& param, tagNimbraValidateRet& ret, void* key,
                           void* user)
{
    const auto config = Config();
    // "?&st=": the account service's own form of this address.
    const std::string url = config->NimbraLoginUrl + "/validate.xml?&st=" + Q(param.strSt) +
                            "&appid=" + Q(config->NimbraLoginAppid) + Optional("&once=", param.strOnce);
    return SendAndParse(url, "POST", kPortalHeader, kDeclaration, key, user, ret,
                        &CLogin::ParseNimbraValidate);
}

int CLogin::NimbraLogout(const tagNimbraLogoutParam& param, tagNimbraLogoutRet& ret, void* key, void* user)
{
    const auto config = Config();
    std::string url = config->NimbraLoginUrl + "/logout.xml?appid=" + Q(config->NimbraLoginAppid);
    // The service is named only next to a ticket; without one, both parameters are left out and
    // the address goes straight on to the optional ones.
    if (!param.strSt.empty())
        url += "&st=" + Q(param.strSt) + "&service=" + Q(config->NimbraLoginService);
    url += Optional("&keep_session=", param.strKeepSession) + Optional("&once=", param.strOnce);
    return SendAndParse(url, "POST", kPortalHeader, kDeclaration, key, user, ret, &CLogin::ParseNimbraLogout);
}

int CLogin::NimbraSendCode(const tagNimbraSendCodeParam& param, tagNimbraSendCodeRet& ret, void* key,
                           void* user)
{
    const auto config = Config();
    const std::string url = config->NimbraLoginUrl + "/sendcode.xml?appid=" + Q(config->NimbraLoginAppid) +
                            "&account=" + Q(param.strAccount) + Optional("&once=", param.strOnce);
    return SendAndParse(url, "POST", kPortalHeader, kDeclaration, key, user, ret,
                        &CLogin::ParseNimbraSendCode);
}

int CLogin::NimbraRegister(const tagNimbraRegisterParam& param, tagNimbraRegisterRet& ret, void* key,
                           void* user)
{
    const auto config = Config();
    // RegisterParts can follow the appid directly: its text always contains at least the password,
    // and whichever part comes first starts with "&".
    const std::string url =
        config->NimbraLoginUrl + "/register.xml?appid=" + Q(config->NimbraLoginAppid) + RegisterParts(param);
    return SendAndParse(url, "POST", kPortalHeader, kDeclaration, key, user, ret,
                        &CLogin::ParseNimbraRegister);
}

int CLogin::NimbraRegisterAndLogin(const tagNimbraRegisterAndLoginParam& param,
                                   tagNimbraRegisterAndLoginRet& ret, void* key, void* user)
{
    const auto config = Config();
    const std::string url = config->NimbraLoginUrl +
                            "/registerAndLogin.xml?appid=" + Q(config->NimbraLoginAppid) +
                            "&service=" + Q(config->NimbraLoginService) + RegisterParts(param);
    return SendAndParse(url, "POST", kPortalHeader, kDeclaration, key, user, ret,
                        &CLogin::ParseNimbraRegisterAndLogin);
}

int CLogin::ParseNimbraLoginShow(const std::string& reply, tagNimbraLoginShowRet& ret)
{
    CMarkup xml;
    if (!ReadResponse(reply, xml, ret.strErrorCode, ret.strMsg, "CLogin::ParseNimbraLoginShow"))
        return kParseError;
    ReadData(xml, {{"st", &ret.strSt}, {"expires", &ret.strExpires}});
    // The ticket itself decides, not the error code: a reply without one keeps the token already
    // stored. Since the parser does the storing and not the operation, the reply of a request
    // started with a key stores its ticket too once it is passed through this method.
    if (!ret.strSt.empty())
        SetDomainToken("BrindleHao", ret.strSt);
    return ErrorCode(ret.strErrorCode);
}

int CLogin::ParseNimbraRegisterAndLogin(const std::string& reply, tagNimbraRegisterAndLoginRet& ret)
{
    CMarkup xml;
    if (!ReadResponse(reply, xml, ret.strErrorCode, ret.strMsg, "CLogin::ParseNimbraRegisterAndLogin"))
        return kParseError;
    // Here the id stands inside "data" beside the ticket, whereas the plain register reply has it
    // directly under the root.
    ReadData(xml, {{"id", &ret.strId}, {"st", &ret.strSt}, {"expires", &ret.strExpires}});
    if (!ret.strSt.empty())
        SetDomainToken("BrindleHao", ret.strSt);
    return ErrorCode(ret.strErrorCode);
}

int CLogin::ParseNimbraValidate(const std::string& reply, tagNimbraValidateRet& ret)
{
    CMarkup xml;
    if (!ReadResponse(reply, xml, ret.strErrorCode, ret.strMsg, "CLogin::ParseNimbraValidate"))
        return kParseError;
    // These three stand directly under the root, where ReadResponse left the position, so ReadData
    // is not needed.
    ret.strId = ChildText(xml, "id");
    ret.strMobile = ChildText(xml, "mobile");
    ret.strEmail = ChildText(xml, "email");
    return ErrorCode(ret.strErrorCode);
}

int CLogin::ParseNimbraRegister(const std::string& reply, tagNimbraRegisterRet& ret)
{
    CMarkup xml;
    if (!ReadResponse(reply, xml, ret.strErrorCode, ret.strMsg, "CLogin::ParseNimbraRegister"))
        return kParseError;
    ret.strId = ChildText(xml, "id");
    return ErrorCode(ret.strErrorCode);
}

int CLogin::ParseNimbraLogout(const std::string& reply, tagNimbraLogoutRet& ret)
{
    CMarkup xml;
    if (!ReadResponse(reply, xml, ret.strErrorCode, ret.strMsg, "CLogin::ParseNimbraLogout"))
        return kParseError;
    // Only the head is read, and the token map is not touched: a stored "BrindleHao" token stays
    // until something replaces it.
    return ErrorCode(ret.strErrorCode);
}

int CLogin::ParseNimbraSendCode(const std::string& reply, tagNimbraSendCodeRet& ret)
{
    CMarkup xml;
    if (!ReadResponse(reply, xml, ret.strErrorCode, ret.strMsg, "CLogin::ParseNimbraSendCode"))
        return kParseError;
    return ErrorCode(ret.strErrorCode);
}
