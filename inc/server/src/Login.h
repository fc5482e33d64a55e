// CLogin: the session login. The library's second sign-in front beside CAas: the messenger portal's
// single sign-in (sign-in, keep-alive, picture and SMS verify codes, server test), the account
// portal's interfaces with the dynamic password, and the process-wide table of per-domain tokens that
// other server classes read when they build requests ("AAS", "BrindleHao", "access_token",
// "access_secret" and the portal's service domains).
//
// The SDK facade calls it through getLoginInstance(); completions of the kinds 6000..6011 come back
// from the completion dispatcher to HandleServerResponse on a transport thread:
//
//   portal op --PostRequest(kind 6000..6004)--> CHttpX --> AsyncServerCallback --> HandleServerResponse
//     --> Handle...Response --> parse --> token map (sign-in, keep-alive) --> caller's function
//
// Sources: Login.cpp (instance, configuration copy, token map, request path, completion dispatch),
// LoginPortal.cpp (messenger portal), LoginAccount.cpp (account portal and dynamic password).
//
// Locks: m_lockTokens guards the token map and is never held while a request is sent; m_lockState
// guards the configuration copy and the last sign-in's account texts. Neither is held while the
// other is taken.
#pragma once

#include "inc/server/src/LoginRecords.h"
#include "inc/server/src/ServerDefine.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct tagConfigParam;
struct tagAsyncClientHTTPServerParam;

class CLogin
{
public:
    using LoginServerCallback = void (*)(int result, const tagLoginServerRet& ret);
    using PictureVerifyCodeCallback = void (*)(int result, const tagPictureVerifyCodeRet& ret);
    using SmsVerifyCodeCallback = void (*)(int result, const tagSmsVerifyCodeRet& ret);
    using TestServerOnlineCallback = void (*)(int result, const tagTestServerOnlineRet& ret);

    // The process-wide instance, created on first use (thread-safe) and kept until the process ends.
    static CLogin* getLoginInstance();

    // Takes a copy of the configuration (the portal and account-portal addresses); null changes nothing.
    void InitConfigParam(const tagConfigParam* param);

    // ---- per-domain tokens ----
    // The token stored for domain, "" when none.
    std::string GetTokenByDomain(const std::string& domain);
    // Stores token for domain, replacing an earlier one (an empty token is stored like any other).
    void SetDomainToken(const std::string& domain, const std::string& token);
    // Hands user, token and device id to the session (CAas::SetTokenInfo), then stores each non-empty
    // token: "AAS", "BrindleHao", "access_token", "access_secret". Returns 0.
    int SetTokenInfoEx(const tagSetTokenInfoExParam& param);
    int TestSSL() { return 0; }

    // ---- safe box: the app-password operations of CAas, passed through unchanged ----
    int LoginSafeBox(std::string& password, int& result);
    int LogoutSafeBox(int& result);
    int SetSafeBoxPassword(std::string& password, int& result);
    int GetSafeBoxPassword(int& result);
    int GetSafeBoxLoginStatus(int& result);

    // ---- messenger portal: asynchronous; the callback is the request key and is registered here ----
    // Each returns the transport's start result (0: a completion will come), or 0 when the canned
    // reply answered. A sign-in without any account returns -1 and sends nothing.
    int LoginServer(const tagLoginServerParam& param, LoginServerCallback callback, void* user);
    // Sends strSsiCredential as the cookie "ssic"; the reply's credentials replace the token map.
    int KeepActive(const tagKeepActiveParam& param, LoginServerCallback callback);
    int GetPictureVerifyCode(const tagPictureVerifyCodeParam& param, PictureVerifyCodeCallback callback);
    int GetSmsVerifyCode(const tagSmsVerifyCodeParam& param, SmsVerifyCodeCallback callback);
    int TestIsServerOnline(const tagTestServerOnlineParam& param, TestServerOnlineCallback callback);

    // ---- account portal and dynamic password ----
    // With a key (the caller's function, registered by the caller under the operation's kind) the
    // request is started and the start result returned; with a null key it runs blocking and returns
    // the transport's failure, else the parse result, with ret filled.
    int getDyncPasswd(const tagGetDyncPasswdParam& param, tagGetDyncPasswdRet& ret, void* key, void* user);
    int NimbraLoginShow(const tagNimbraLoginShowParam& param, tagNimbraLoginShowRet& ret, void* key,
                        void* user);
    int NimbraLogin(const tagNimbraLoginParam& param, tagNimbraLoginShowRet& ret, void* key, void* user);
    int NimbraThirdLogin(const tagNimbraThirdLoginParam& param, tagNimbraLoginShowRet& ret, void* key,
                         void* user);
    int NimbraValidate(const tagNimbraValidateParam& param, tagNimbraValidateRet& ret, void* key, void* user);
    int NimbraLogout(const tagNimbraLogoutParam& param, tagNimbraLogoutRet& ret, void* key, void* user);
    int NimbraSendCode(const tagNimbraSendCodeParam& param, tagNimbraSendCodeRet& ret, void* key, void* user);
    int NimbraRegister(const tagNimbraRegisterParam& param, tagNimbraRegisterRet& ret, void* key, void* user);
    int NimbraRegisterAndLogin(const tagNimbraRegisterAndLoginParam& param, tagNimbraRegisterAndLoginRet& ret,
                               void* key, void* user);

    // Reply parsers: -50 ("Parse Error!") without the root element, else the server's code. The login
    // parsers store a non-empty ticket as "BrindleHao".
    int ParseGetDyncPasswd(const std::string& reply, tagGetDyncPasswdRet& ret);
    int ParseNimbraLoginShow(const std::string& reply, tagNimbraLoginShowRet& ret);
    int ParseNimbraValidate(const std::string& reply, tagNimbraValidateRet& ret);
    int ParseNimbraLogout(const std::string& reply, tagNimbraLogoutRet& ret);
    int ParseNimbraSendCode(const std::string& reply, tagNimbraSendCodeRet& ret);
    int ParseNimbraRegister(const std::string& reply, tagNimbraRegisterRet& ret);
    int ParseNimbraRegisterAndLogin(const std::string& reply, tagNimbraRegisterAndLoginRet& ret);

    // The completion of every kind from 6000 to 6999 (kinds above 6011 are ignored).
    void HandleServerResponse(EN_CALLBACK kind, const std::string& body, int status, void* key, void* user,
                              const std::string& statusText);

    // Test fixtures only: the reply that N5ByPassChirrup = 1 answers every portal request with, in
    // place of the server; "%MOBILENO%" in it stands for the 11 characters after "mobileno=" in the
    // request's address. Nothing in the shipped programs sets it, so there the switch sends normally.
    static void SetCannedPortalReply(std::string reply);

    CLogin(const CLogin&) = delete;
    CLogin& operator=(const CLogin&) = delete;

private:
    friend struct CLoginProbe; // tests reach the request builders, the digest and the parsers

    CLogin();
    ~CLogin() = default;

    std::shared_ptr<const tagConfigParam> Config();
    // Registers key under kind, then sends (or answers with the canned reply).
    int PostRequest(tagAsyncClientHTTPServerParam& request, void* key, EN_CALLBACK kind);
    void ReplaceTokenMap(std::map<std::string, std::string> tokens);
    // The account-portal send step: started with a key, else blocking with the reply in reply.
    int SendAccountRequest(const std::string& url, const std::string& method, const std::string& header,
                           const std::string& body, void* key, void* user, std::string& reply);
    // The end of every account-portal operation: sent, and without a key the reply parsed into ret.
    template <typename Ret>
    int SendAndParse(const std::string& url, const std::string& method, const std::string& header,
                     const std::string& body, void* key, void* user, Ret& ret,
                     int (CLogin::*parse)(const std::string&, Ret&));

    // Messenger portal (LoginPortal.cpp).
    void CreateLoginRequest(const tagLoginServerParam& param, tagAsyncClientHTTPServerParam& request);
    void CreateKeepActiveRequest(const tagKeepActiveParam& param, tagAsyncClientHTTPServerParam& request);
    void CreatePictureVerifyCodeRequest(const tagPictureVerifyCodeParam& param,
                                        tagAsyncClientHTTPServerParam& request);
    void CreateSmsVerifyCodeRequest(const tagSmsVerifyCodeParam& param,
                                    tagAsyncClientHTTPServerParam& request);
    void CreateTestServerOnlineRequest(const tagTestServerOnlineParam& param,
                                       tagAsyncClientHTTPServerParam& request);
    // 40 uppercase hex digits: SHA-1(domain ":" password), and with a user id SHA-1 over the id as a
    // 4-byte little-endian integer followed by that first digest.
    static std::string LoginDigest(const std::string& domain, const std::string& password,
                                   const std::string& userId);
    void HandleLoginServerResponse(const std::string& body, int status, void* key, void* user,
                                   const std::string& statusText);
    void HandleKeepActiveResponse(const std::string& body, int status, void* key);
    void HandlePictureVerifyCodeResponse(const std::string& body, int status, void* key);
    void HandleSmsVerifyCodeResponse(const std::string& body, int status, void* key);
    void HandleTestServerOnlineResponse(const std::string& body, int status, void* key);
    static int ParseLoginServerRet(const std::string& body, tagLoginServerRet& ret);
    static int ParseKeepActiveServerRet(const std::string& body, tagLoginServerRet& ret);
    static int ParsePictureVerifyCodeRet(const std::string& body, tagPictureVerifyCodeRet& ret);
    static int ParseSmsVerifyCodeRet(const std::string& body, tagSmsVerifyCodeRet& ret);

    std::mutex m_lockState;
    std::shared_ptr<const tagConfigParam> m_configParam; // copy taken by InitConfigParam
    std::string m_strMobileNo;                           // account texts of the last portal sign-in
    std::string m_strEmail;
    std::string m_strSid;

    std::mutex m_lockTokens;
    std::map<std::string, std::string> m_mapTokenRet; // domain -> token
};
