// CAas: the reply of the sign-in with another service's credential, and the session it makes.
//
// A reply is either plain (<root><return>code</return>...</root>: a refusal, or 9434 with a client
// the user must install first) or enciphered: over HTTP with the session key through the certificate
// library, over HTTPS as uppercase hex of AES-128-ECB under a key derived from the credential and the
// shared AppointCode. A deciphered reply with return 0 and a token becomes the session: token, the
// "AAS" domain token, ids, device id, account and pin type, then every server class is
// re-initialised. Anything else leaves the session as it was.
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/AasHelpers.h"
#include "inc/server/src/CertVerifyDll.h"
#include "inc/server/src/Login.h"
#include "inc/toolsHelp/Md5.h"
#include "inc/toolsHelp/StringCoding.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <cstdlib>
#include <exception>
#include <vector>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using PFN_AESDecryptECBData = unsigned char (*)(unsigned char*, int*, const unsigned char*, int,
                                                const unsigned char*, int);

// A plain reply that offers a new client, which must be installed before signing in.
constexpr int kResultClientOffer = 9434;
constexpr size_t kSessionKeyBytes = 16;

// The HTTP kind: deciphered with the session key by the certificate library; false when it cannot be.
bool DecipherWithSessionKey(const std::string& body, const std::string& key, std::string& text)
{
    const CCertVerifyDll library;
    const auto decipher = reinterpret_cast<PFN_AESDecryptECBData>(library.GetProc("AESDecryptECBData"));
    if (!decipher) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::ParseThirdLogin",
                              "http 登陆，DLL接口获取失败[AESDecryptECBData=0X%p]", nullptr);
        return false;
    }
    std::vector<unsigned char> plain(body.size() + 16, 0);
    int length = static_cast<int>(plain.size());
    if (key.size() != kSessionKeyBytes ||
        decipher(plain.data(), &length, reinterpret_cast<const unsigned char*>(body.data()),
                 static_cast<int>(body.size()), reinterpret_cast<const unsigned char*>(key.data()),
                 static_cast<int>(kSessionKeyBytes)) == 0 ||
        length < 0 || static_cast<size_t>(length) > plain.size()) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::ParseThirdLogin",
                              "http 登陆，登录报文解密失败");
        return false;
    }
    text.assign(plain.begin(), plain.begin() + length);
    return true;
}

void ReadServerInfo(CMarkup& xml, tagAasServerInfo& info)
{
    xml.IntoElem();
    info.strImsUser = ChildText(xml, "imsuser");
    info.strCabSyncmlUrl = ChildText(xml, "CabSyncmlURL");
    info.strPortalUrl = ChildText(xml, "portalurl");
    info.strImsAddr = ChildText(xml, "imsaddr");
    info.strSvnUser = ChildText(xml, "svnuser");
    info.strSvnPwd = ChildText(xml, "svnpwd");
    info.strSvnList = ChildText(xml, "svnlist");
    info.strCabGroupUrl = ChildText(xml, "cabgroupurl");
    info.strNdUploadUrl = ChildText(xml, "nduploadurl");
    info.strLiveUpdateUrl = ChildText(xml, "liveupdateurl");
    info.strRifHttpsUrl = ChildText(xml, "rifhttpsurl");
    info.strCabHttpUrl = ChildText(xml, "cabhttpurl");
    info.strCabHttpsUrl = ChildText(xml, "cabhttpsurl");
    info.strRifUrl = ChildText(xml, "rifurl");
    info.strXmppAddr = ChildText(xml, "xmppaddr");
    info.strBoshUrl = ChildText(xml, "boshurl");
    xml.OutOfElem();
}

// tmpTicket and passID of the main element's child `group`, when it has one.
void ReadUserExtInfo(CMarkup& xml, const char* group, tagUserExtInfo& info)
{
    if (!AasHasChild(xml, group))
        return;
    xml.IntoElem();
    info.strTmpTicket = ChildText(xml, "tmpTicket");
    info.strPassId = ChildText(xml, "passID");
    xml.OutOfElem();
}

// A plain answer: the server's code, with what it carries. A plain answer never signs in, so a code
// of 0 there is a failure too.
int ReadPlainReply(CMarkup& xml, ThirdPartyAasLoginRsp& response)
{
    const int code = std::atoi(ChildText(xml, "return").c_str());
    if (code == kResultClientOffer) {
        response.serverinfo.iClientVersion =
            AasReadClientVersion(xml, response.serverinfo.clientVersion) ? 1 : 0;
        return code;
    }
    ReadUserExtInfo(xml, "serverinfo", response.userExtInfo);
    return code != 0 ? code : -1;
}

void ReadSessionReply(CMarkup& xml, ThirdPartyAasLoginRsp& response)
{
    response.strToken = ChildText(xml, "token");
    response.strImsPwd = ChildText(xml, "imspwd");
    response.strSbc = ChildText(xml, "sbc");
    response.strDomain = ChildText(xml, "domain");
    response.strSvnList = ChildText(xml, "svnlist");
    response.strSvnUser = ChildText(xml, "svnuser");
    response.strSvnPwd = ChildText(xml, "svnpwd");
    response.strHtsList = ChildText(xml, "htslist");
    response.strUserId = ChildText(xml, "userid");
    response.strLoginId = ChildText(xml, "loginid");
    response.strHeartTime = ChildText(xml, "heartime");
    response.strExpireTime = ChildText(xml, "expiretime");
    response.strDeviceId = ChildText(xml, "deviceid");
    response.strExtSecInfo = ChildText(xml, "extSecInfo");
    response.strAccount = ChildText(xml, "account");
    ReadUserExtInfo(xml, "userExtInfo", response.userExtInfo);
    if (AasHasChild(xml, "serverinfo"))
        ReadServerInfo(xml, response.serverinfo);
    response.serverinfo.iClientVersion = AasReadClientVersion(xml, response.serverinfo.clientVersion) ? 1 : 0;
}

} // namespace

int CAas::ParseThirdLogin(const std::string& body, const std::string& headers,
                          ThirdPartyAasLoginRsp& response, bool httpsKind, std::string key)
{
    XLOG_FUNC_TRACE("CAas::ParseThirdLogin");
    const int status = CToolsHelp::GetReturnCode(headers);
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CAas::ParseThirdLogin",
                          "AAS Header GetReturnCode %d", status);
    if (status < 200 || status > 299) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::ParseThirdLogin", "iRet=%d", status);
        return status;
    }

    CMarkup plain;
    if (plain.SetDoc(body) && plain.FindElem("root") && AasHasChild(plain, "return"))
        return ReadPlainReply(plain, response);

    tagThirdLoginProof proof;
    {
        Guard lock(m_auLoTokenInfo);
        proof = m_thirdProof;
    }
    std::string text;
    if (httpsKind)
        text = Utf8ToAnsi(decodeAASLoginBody(body, proof.strToken, CIConfig::GetConfigParam()->AppointCode,
                                             proof.strPintype));
    else if (DecipherWithSessionKey(body, key, text))
        text = Utf8ToAnsi(text);
    else
        return -1;
    // The deciphered reply holds the session's secrets: its size at INFO, the masked text at TRACE.
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseThirdLogin", "reply of %zu characters",
                          text.size());
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CAas::ParseThirdLogin", "%s", text.c_str());

    CMarkup xml;
    if (!xml.SetDoc(text) || !xml.FindElem("root") || !AasHasChild(xml, "return") ||
        std::atoi(ChildText(xml, "return").c_str()) != 0)
        return -1;
    ReadSessionReply(xml, response);
    // Success without a token makes no session: the one in place stays.
    if (response.strToken.empty())
        return 1;
    StoreThirdLoginSession(response, proof);
    return 0;
}

void CAas::StoreThirdLoginSession(const ThirdPartyAasLoginRsp& response, const tagThirdLoginProof& proof)
{
    {
        Guard lock(m_auLoTokenInfo);
        m_strToken = response.strToken;
        m_logInID = response.strLoginId;
        m_userID = response.strUserId;
        m_strDeviceID = response.strDeviceId;
        // A reply without the account keeps the account that signed in.
        m_strUser = response.strAccount.empty() ? proof.strUser : response.strAccount;
        m_strPintype = proof.strPintype;
    }
    // Outside the session lock: the token map has a lock of its own, never taken inside ours.
    CLogin::getLoginInstance()->SetDomainToken("AAS", response.strToken);
    InitServer();
}

std::string CAas::decodeAASLoginBody(const std::string& body, std::string token, std::string appointCode,
                                     std::string pintype)
{
    XLOG_FUNC_TRACE("CAas::decodeAASLoginBody");
    const std::string keyText =
        pintype == "9" ? Md5Hex(token + appointCode) : Md5Hex(Md5Hex(token) + appointCode);
    std::string text;
    try {
        Guard lock(m_lockLoginRet);
        AesDecryptECB(BinaryToStr(body), text, keyText);
    } catch (const std::exception& e) {
        // Lengths only: the token and the appoint code are secrets.
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::decodeAASLoginBody",
                              "AAS返回加密串解析有异常！异常串\r\n%zu,%zu,%zu,%s %s", body.size(),
                              token.size(), appointCode.size(), pintype.c_str(), e.what());
        text.clear();
    }
    return text;
}
