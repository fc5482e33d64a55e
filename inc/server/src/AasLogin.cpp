// CAas: the password sign-in. The password is kept only as its MD5 digest; the request proves it with
// secInfo = HEX(MD5(account + HEX(MD5(password)) + random)), and the server answers either
// <root><return>code</return></root> (refused) or the hex text of the session reply enciphered with
// AES-128-ECB, the key being the first 8 digest bytes written as 16 hex characters. The deciphered
// reply (root with "retsecinf" = token and "appAddress" = service address) becomes the session, and
// only then do the attempt's account and digest: until the server says yes they are kept apart. The
// token is also stored as the domain token "AAS".
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/AasHelpers.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/toolsHelp/Aes.h"
#include "inc/toolsHelp/DigestHex.h"
#include "inc/toolsHelp/Md5.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <cstdlib>
#include <openssl/rand.h>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Accounts of the maker's mail service begin with this; they are already international.
constexpr const char* kMailAccountPrefix = "147";

} // namespace

void CAas::SetUserPsw(const std::string& user, const std::string& password)
{
    XLOG_FUNC_TRACE("CAas::SetUserPsw");
    MD5_CTX context;
    MD5Init(&context, 0);
    MD5Update(&context, password.data(), static_cast<uint32_t>(password.size()));
    MD5Final(&context);
    tagPasswordProof attempt;
    attempt.strUser = user;
    std::copy(std::begin(context.digest), std::end(context.digest), attempt.md5Psw.begin());
    // Kept apart from the session: a refused sign-in must not leave one account with another's token.
    Guard lock(m_auLoTokenInfo);
    m_loginAttempt = std::move(attempt);
}

CAas::tagPasswordProof CAas::PasswordAttempt()
{
    Guard lock(m_auLoTokenInfo);
    return m_loginAttempt ? *m_loginAttempt : tagPasswordProof{m_strUser, m_md5Psw};
}

void CAas::CaclSecInfo(tagLoginParam& param)
{
    XLOG_FUNC_TRACE("CAas::CaclSecInfo");
    const std::array<unsigned char, 16> digest = PasswordAttempt().md5Psw;
    param.strSecInfo += param.strUser + DigestToHex(digest.data(), digest.size()) + param.strRandom;
    param.strSecInfo = Md5Hex(param.strSecInfo);
}

int CAas::Login(tagLoginParam& param, tagLoginRet& ret, bool async)
{
    XLOG_FUNC_TRACE("CAas::Login");
    CaclSecInfo(param);

    CMarkup xml;
    xml.AddElem("root");
    xml.AddChildElem("user", param.strUser);
    xml.AddChildElem("random", param.strRandom);
    xml.AddChildElem("secInfo", param.strSecInfo);
    xml.AddChildElem("version", param.strVersion);
    xml.AddChildElem("clientType", param.strClientType);
    xml.AddChildElem("verfycode", param.strVerfycode);
    xml.AddChildElem("pintype", param.strPintype);
    xml.AddChildElem("requestip", param.strRequestip);
    xml.AddChildElem("cpid", param.strCpid);
    if (std::atoi(param.strPintype.c_str()) != 0)
        xml.AddChildElem("dycpwd", param.strDycpwd);
    const std::string body = xml.GetDoc();
    const std::string header =
        "Accept: text/html, */*\r\nContent-Type: text/xml;UTF-8\r\nConnection: close\r\n";
    const std::string url = GetLoginUrl() + "/varrow/usr/puc/login/login.do";

    if (async) {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CAas::Login",
                              "\n header:\n %s\n\n\n body: \n%s\n\n\n strUrl: \n%s\n\n", header.c_str(),
                              body.c_str(), url.c_str());
        const tagAsyncClientHTTPServerParam request(url, header, body, "POST",
                                                    &CServerCallBack::AsyncServerCallback,
                                                    reinterpret_cast<void*>(ret.lpFunction), nullptr, "");
        return CHttpX::AsyncClientHTTPServer(request);
    }
    const tagSyncClientHTTPServerParam request(url, header, body, "POST", "");
    return ParseLoginRet(CHttpX::SyncClientHTTPServer(request));
}

int CAas::ParseLoginRet(const std::string& reply)
{
    XLOG_FUNC_TRACE("CAas::ParseLoginRet");
    if (reply.empty())
        return -1;

    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(reply));
    if (xml.FindElem() && xml.FindChildElem("return")) {
        const int code = std::atoi(xml.GetChildData().c_str());
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::ParseLoginRet", "Login Fail iRet = %d!",
                              code);
        // A refusal is never a success, whatever number it carries; the previous session stays.
        return code != 0 ? code : -1;
    }

    const tagPasswordProof attempt = PasswordAttempt();
    const std::string key = DigestToHex(attempt.md5Psw.data(), 8);
    const std::string cipher = BinaryToStr(reply);
    std::string plain;
    if (cipher.empty() || cipher.size() % 16 != 0 || !AesDecryptECB(cipher, plain, key))
        return -1;
    // A reply deciphered with another key is no document; it must not replace the session.
    CMarkup session;
    if (!session.SetDoc(plain) || !session.FindElem())
        return -1;
    {
        // The account, its digest and the reply become the session together.
        Guard lock(m_auLoTokenInfo);
        Guard replyLock(m_lockLoginRet);
        m_strUser = attempt.strUser;
        m_md5Psw = attempt.md5Psw;
        m_strLoginRet = plain;
        // An attempt set meanwhile stays for its own sign-in.
        if (m_loginAttempt == attempt)
            m_loginAttempt.reset();
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseLoginRet",
                              "m_strLoginRet: a reply of %zu characters stored", plain.size());
    }
    // The authentication server's token, where the deliverables ask for it (as after a credential
    // sign-in); the token map's lock is never taken under the session's.
    CLogin::getLoginInstance()->SetDomainToken("AAS", getSecInfo());
    InitServer();
    return 0;
}

std::string CAas::BinaryToStr(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        return {};
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (!IsHexDigit(static_cast<unsigned char>(hex[i])) ||
            !IsHexDigit(static_cast<unsigned char>(hex[i + 1])))
            return {};
        bytes += static_cast<char>(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1]));
    }
    return bytes;
}

bool CAas::AesDecryptECB(const std::string& cipher, std::string& out, const std::string& key)
{
    return AesDecryptEcbToText(cipher, key, out);
}

std::string CAas::GetSessionID()
{
    XLOG_FUNC_TRACE("CAas::GetSessionID");
    const std::string cookies = CHttpX::GetCookie(GetVerfyCodeUrl() + "/varrow/verfycode.do");
    const std::string name = "JSESSIONID=";
    size_t at = cookies.find(name);
    // Only a whole cookie name counts, not the end of a longer one.
    while (at != std::string::npos && at > 0 && cookies[at - 1] != ' ' && cookies[at - 1] != ';')
        at = cookies.find(name, at + 1);
    if (at == std::string::npos)
        return {};
    const size_t begin = at + name.size();
    return cookies.substr(begin, cookies.find(';', begin) - begin);
}

void CAas::CaclSecInfo(tagGetRandomCodeParam& param)
{
    XLOG_FUNC_TRACE("CAas::CaclSecInfo");
    uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::CaclSecInfo",
                              "no random bytes from the system");
    param.strRandom = std::to_string(value & 0x7FFFFFFF);
    std::string secInfo;
    if (!CServerBlock::Base64Text(Md5Hex(param.strRandom + PasswordAttempt().strUser), secInfo))
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::CaclSecInfo",
                              "the proof could not be encoded");
    param.strSecInfo = secInfo;
}

void CAas::GetRandomCode(tagGetRandomCodeParam& param)
{
    XLOG_FUNC_TRACE("CAas::GetRandomCode");
    CaclSecInfo(param);
}

std::string CAas::specialTessel(std::string prefix)
{
    XLOG_FUNC_TRACE("CAas::specialTessel");
    const std::string user = GetUser();
    if (user.compare(0, 3, kMailAccountPrefix) == 0)
        return user;
    return prefix + "+86" + user;
}
