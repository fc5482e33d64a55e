// The sign-in exports: the password sign-in, the messenger portal's sign-in and keep-alive, the
// sign-in with another service's credential, sign-out, token refresh, the pass ticket, the server's
// certificates and reachability, and the per-domain tokens. Passwords, tokens, credentials and verify
// codes reach the log only as a mask.
//
//   login:      record (fresh random, LoginRequestIp) -> SetUserPsw -> register 1 -> CAas::Login async
//               -> transport thread: reply deciphered, session and "AAS" token stored -> callback(result)
//   portal:     CLogin::LoginServer / KeepActive / TestIsServerOnline (the login singleton registers)
//   credential: register 2 -> CAas::thirdPartyLogin: a worker thread with a callback, else blocking
#include "sdk/KestrelSdk.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/Login.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "sdk/SdkFrame.h"
#include "service/IConfig.h"
#include "service/Log.h"
#include "service/Redact.h"

#include <strings.h>

namespace {

// The result functions of the authentication client's requests.
using TokenRefreshCallback = void (*)(int, tagAuthTokenRefreshRet&);
using PassTicketCallback = void (*)(int, const tagThirPassScripRet&);
using SecretKeyCallback = void (*)(int, const tagGetSecretKeyRet&);
using SignOutCallback = void (*)(int, const ThirdPartyAasLogoutRsp&);

// Long enough that a proof is never worth replaying; the server takes any text.
constexpr int kRandomChars = 16;

// Only logs, at error level under the export's own name; the caller must still return -1 itself.
// The reason goes through "%s", so a percent sign in it is not taken as a format.
void Refused(const CSdkFrame& frame, const char* why)
{
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, frame.Name(), "%s", why);
}

// The password travels beside its proof, so only an encrypted connection may carry it.
bool IsHttps(const std::string& url)
{
    return url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
}

// Builds the sign-in record with the password still in plain text in strVerfycode; no proof is
// computed here. KestrelSdk_login reads the password back from that field.
tagLoginParam PasswordLoginParam(const std::string& user, const std::string& password)
{
    char random[kRandomChars];
    CToolsHelp::generalRandom(random, kRandomChars, 2);
    tagLoginParam param;
    param.strUser = user;
    // The explicit length takes exactly kRandomChars characters, so nothing here relies on a
    // terminating zero in the buffer.
    param.strRandom.assign(random, kRandomChars);
    param.strVersion = "1.0";
    param.strClientType = "4";
    param.strVerfycode = password;
    param.strPintype = "0";
    param.strRequestip = CIConfig::GetConfigParam()->LoginRequestIp;
    param.strCpid = "21";
    return param;
}

} // namespace

// Refuses with -1 before anything is stored or sent, otherwise starts an asynchronous sign-in. The
// return value then speaks only for the start; the outcome of the sign-in comes through the
// callback.
int KestrelSdk_login(const char* user, const char* password, void* callback)
{
    KSDK_FRAME("login");
    const std::string account = CSdkFrame::Text(user);
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "szUser = %s  ", account.c_str());
    return frame.Run(-1, account, [&] {
        // The reply is stored by the completion of a registered callback: without one the sign-in
        // would be sent and its session thrown away.
        if (!callback) {
            Refused(frame, "login: no callback, nothing sent");
            return -1;
        }
        // Stands before SetUserPsw, so a refused address leaves the account and password held by
        // CAas as they were.
        if (!IsHttps(CAas::GetLoginUrl())) {
            Refused(frame, "login: the sign-in address is not HTTPS, nothing sent");
            return -1;
        }
        tagLoginParam param = PasswordLoginParam(account, CSdkFrame::Text(password));
        // The third argument is the step that runs ahead of the request: it stores the account and
        // the plain password while param still holds them as built. The reply record ret is
        // supplied by SendKeyed for this callback, since the export has no record of the caller's
        // to fill.
        return CSdkFrame::SendKeyed<tagLoginRet>(
            callback, EN_CALLBACK_LOGIN, [&] { CAas::SetUserPsw(account, param.strVerfycode); },
            [&](tagLoginRet& ret) { return CAas::Login(param, ret, true); });
    });
}
// Also exported as "login", the default version of the node: the name a caller looks up (KestrelSdk.h).
__asm__(".symver KestrelSdk_login, login@@KESTRELSDK_1.0");

// Does not register the callback here, because the login singleton does so itself. The password is
// left out of both the argument text and the trace line.
int loginChirrupServer(const char* user, const char* password, void* callback, const char* userId,
                       int pswType, const char* verifyPictureId, const char* verifyCode, void* userData)
{
    KSDK_FRAME("loginChirrupServer");
    // Masked once, ahead of the frame's run, because the argument text and the trace line both
    // need it.
    const std::string codeMask = SecretMask(CSdkFrame::Text(verifyCode));
    // The five positions stay fixed even when a pointer is null: user "u1", no user id, type 2 and
    // no picture id give "u1,,2,," followed by the mask.
    const std::string args = CSdkFrame::Text(user) + "," + CSdkFrame::Text(userId) + "," +
                             std::to_string(pswType) + "," + CSdkFrame::Text(verifyPictureId) + "," +
                             codeMask;
    return frame.Run(-1, args, [&] {
        CLog::Instance()->Log(
            CLOG_TRACE, __FILE__, __LINE__, frame.Name(),
            "szUser = %s szUserId = %s iPswType = %d  szVerifyPictureId = %s  szVerifyCodeValue = %s ",
            CSdkFrame::Text(user).c_str(), CSdkFrame::Text(userId).c_str(), pswType,
            CSdkFrame::Text(verifyPictureId).c_str(), codeMask.c_str());
        tagLoginServerParam param;
        param.strMobileNo = CSdkFrame::Text(user);
        param.strPassword = CSdkFrame::Text(password);
        // A std::string must not be assigned from a null pointer. Without a user id the field
        // keeps the record's default.
        if (userId)
            param.strUserId = userId;
        param.iPswType = pswType;
        // The picture id and the code typed for it travel as a pair: if either is null, neither is
        // set. Only null counts as absent, so two empty strings are still copied.
        if (verifyPictureId && verifyCode) {
            param.strVerifyPictureId = verifyPictureId;
            param.strVerifyCodeValue = verifyCode;
        }
        return CLogin::getLoginInstance()->LoginServer(
            param, CSdkFrame::As<CLogin::LoginServerCallback>(callback), userData);
    });
}

// Returns 0 with the token, or -1 when the singleton has none for the domain.
int getTokenByDomain(const std::string& domain, std::string& token)
{
    KSDK_FRAME("getTokenByDomain");
    return frame.Run(-1, domain, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "strKeyDomain = %s",
                              domain.c_str());
        // Assigned before the check, so a lookup that finds nothing also clears what the caller's
        // string held. If the lookup throws, the assignment is not reached and the old value
        // stays.
        token = CLogin::getLoginInstance()->GetTokenByDomain(domain);
        if (token.empty()) {
            Refused(frame, "strToken empty");
            return -1;
        }
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, frame.Name(), "%s", SecretMask(token).c_str());
        return 0;
    });
}

// The return value is that of CAas::AddHttpHeader, or -1 if it throws.
int AddHttpHeader(const std::string& line)
{
    KSDK_FRAME("AddHttpHeader");
    return frame.Run(-1, line, [&] { return CAas::AddHttpHeader(line); });
}

// The mask serves the log alone; the singleton receives param with the real credential. The
// callback has the same type as the one for loginChirrupServer.
int KeepActive(const tagKeepActiveParam& param, void* callback)
{
    KSDK_FRAME("KeepActive");
    const std::string credentialMask = SecretMask(param.strSsiCredential);
    return frame.Run(-1, param.strDomains + "," + credentialMask, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(),
                              "kap.strDomains = %s  kap.strSsiCredential = %s ", param.strDomains.c_str(),
                              credentialMask.c_str());
        return CLogin::getLoginInstance()->KeepActive(param,
                                                      CSdkFrame::As<CLogin::LoginServerCallback>(callback));
    });
}

// Leaves registration to the login singleton, as the other portal calls do.
int TestIsServerOnline(const tagTestServerOnlineParam& param, void* callback)
{
    KSDK_FRAME("TestIsServerOnline");
    return frame.Run(-1, [&] {
        return CLogin::getLoginInstance()->TestIsServerOnline(
            param, CSdkFrame::As<CLogin::TestServerOnlineCallback>(callback));
    });
}

// The argument text names strSecond first and strFirst after it, which matters when reading the
// log.
int authTokenRefresh(const tagAuthTokenRefreshPara& para, tagAuthTokenRefreshRet& ret, void* callback)
{
    KSDK_FRAME("authTokenRefresh");
    // Both fields may hold tokens.
    return frame.Run(-1, SecretMask(para.strSecond) + "," + SecretMask(para.strFirst), [&] {
        // The client works on a local copy, so the caller's const record stays unchanged whatever
        // the call does to its own.
        tagAuthTokenRefreshPara request = para;
        // Registered before the request goes out: a reply may arrive on another thread before the
        // call returns, and the dispatcher must already know the callback's kind.
        CSdkFrame::Register(callback, EN_CALLBACK_AUTH_TOKEN_REFRESH);
        return CAas::authTokenRefresh(request, ret, CSdkFrame::As<TokenRefreshCallback>(callback));
    });
}

// Takes the credential as loose strings and has no reply record, so a blocking call without a
// callback gives the caller the return value alone. The credential is left out of the log text.
int loginAasServer(const std::string& mobileNo, const std::string& credential, const std::string& version,
                   const std::string& routeType, void* callback, const std::string& pintype, void* user)
{
    KSDK_FRAME("loginAasServer");
    return frame.Run(-1, mobileNo, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "mobileno= %s", mobileNo.c_str());
        CSdkFrame::Register(callback, EN_CALLBACK_THIRD_LOGIN);
        return CAas::thirdPartyLogin(mobileNo, credential, version, routeType,
                                     CSdkFrame::As<ThirdLoginCallback>(callback), pintype, user);
    });
}

// Uses the record form of thirdPartyLogin and registers the same kind as loginAasServer, so both
// exports' callbacks must have the ThirdLoginCallback type.
int thirdlogin(const ThirdPartyAasLoginPara& para, ThirdPartyAasLoginRsp& rsp, void* callback, void* user)
{
    KSDK_FRAME("thirdlogin");
    return frame.Run(-1, para.strMsisdn, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "msisdn= %s",
                              para.strMsisdn.c_str());
        CSdkFrame::Register(callback, EN_CALLBACK_THIRD_LOGIN);
        return CAas::thirdPartyLogin(para, rsp, CSdkFrame::As<ThirdLoginCallback>(callback), user);
    });
}

// Passes the caller's ret on by reference, without a copy made here.
int GetSecretKey(tagGetSecretKeyRet& ret, void* callback, void* user)
{
    KSDK_FRAME("GetSecretKey");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_CALLBACK_SECRETKEY);
        return CAas::getSecretKey(ret, CSdkFrame::As<SecretKeyCallback>(callback), user);
    });
}

// Has no callback and no record: the return value is the whole answer, and -1 may also mean that
// an exception was caught.
int GetInternerServer()
{
    KSDK_FRAME("GetInternerServer");
    return frame.Run(-1, [] { return CAas::getInternerServer(); });
}

int getPassScrip(const tagThirPassScripPara& para, tagThirPassScripRet& ret, void* callback, void* user)
{
    KSDK_FRAME("getPassScrip");
    return frame.Run(-1, SecretMask(para.strToken), [&] {
        // The word "token" in this format has no value behind it; the token appears just as a mask
        // in the frame's argument text.
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "msisdn= %s token",
                              para.strMsisdn.c_str());
        tagThirPassScripPara request = para;
        CSdkFrame::Register(callback, EN_CALLBACK_PASSSCRIP);
        return CAas::thirPassScrip(request, ret, CSdkFrame::As<PassTicketCallback>(callback), user);
    });
}

// Takes no reply record, so the server's answer can reach the caller only through the callback.
int logOutAasServer(void* callback)
{
    KSDK_FRAME("logOutAasServer");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_CALLBACK_THIRD_LOGOUT);
        return CAas::thirdPartyLogout(CSdkFrame::As<SignOutCallback>(callback));
    });
}
