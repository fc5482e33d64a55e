// CAas: the client of the authentication server and the holder of the session every server class
// reads (account, token, device id, service address, the client-identity header lines).
//
// The SDK facade drives it: StartUp -> SetLoginType -> (configuration loaded) -> InitAas ->
// SetSafeBoxURL -> either SetUserPsw + Login (account-login mode, login type != 0: token and service
// address come from the deciphered sign-in reply) or SetTokenInfo (login type 0: they are handed in) ->
// requests of the server classes -> ShutDown. A sign-in or hand-over ends in InitServer, which gives
// every server class the new session (CServerInits).
//
// Sources: Aas.cpp (session state and header lines), AasIdentity.cpp (operating-system facts),
// AasLogin.cpp (password sign-in and its reply), AasSession.cpp (token, address, hand-over and
// re-initialisation), AasVerifyCode.cpp (verify codes, version check), AasAppPassword.cpp (the app
// password), AasCert.cpp (certificates, reachability), AasThirdLogin.cpp and AasThirdReply.cpp (the
// sign-in with another service's credential), AasLogout.cpp (sign-out, pass ticket, token refresh).
//
// Locks: m_auLoTokenInfo (session values, header lines, the whole of InitServer) before m_lockLoginRet
// (the stored sign-in reply), never the reverse. Both are recursive: members call members that take
// them again. Getters hand out copies taken under the lock, so a concurrent hand-over never tears a text.
#pragma once

#include "inc/server/src/AasRecords.h"
#include "platform/registry/RegTypes.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct tagSyncClientHTTPServerParam;

// The password sign-in's request; strSecInfo is computed by Login (callers leave it empty).
struct tagLoginParam
{
    std::string strUser;
    std::string strRandom;
    std::string strSecInfo;
    std::string strVersion;
    std::string strClientType;
    std::string strVerfycode;
    std::string strPintype; // decimal; 0 = static password, otherwise strDycpwd is sent too
    std::string strRequestip;
    std::string strCpid;
    std::string strDycpwd;
};

// The asynchronous sign-in's result function; the caller registers it under EN_CALLBACK_LOGIN first.
struct tagLoginRet
{
    void (*lpFunction)(int result) = nullptr;
};

// What the client identity needs to know of the machine (uname and sysconf).
struct tagSystemInfo
{
    std::string strMachine; // the kernel's machine name, "x86_64" say
    int iBits = 0;          // 64 or 32: the word size of the running kernel
    unsigned uProcessors = 0;
    unsigned uPageSize = 0;
};

class CAas
{
public:
    struct tagGetRandomCodeParam
    {
        std::string strMsisdn;
        std::string strRouteType;
        std::string strRandom;
        std::string strMode;
        std::string strSecInfo;
    };

    CAas() = delete;

    // Kept for the facade's calling order; the locks are ready from load to unload. ShutDown waits for
    // the worker of a credential sign-in still running.
    static void StartUp();
    static void ShutDown();

    static void SetLoginType(int type);
    static int GetLoginType();
    // Starts the process trace, stores the server addresses and builds the channel and user-agent
    // lines. An empty verify-code address falls back to the login address.
    static void InitAas(const std::string& verifyCodeUrl, std::string loginUrl,
                        const std::string& loginHttpUrl, const std::string& loginHttpsUrl, int channelKind);

    static std::string GetLoginUrl();
    static std::string GetVerfyCodeUrl();
    static std::string GetLoginHttpUrl();
    static std::string GetLoginHttpsUrl();
    static void SetSafeBoxURL(const std::string& url);
    static std::string GetSafeBoxURL();
    // The app-password session id (written by the app-password sign-in).
    static void SetAppSessionID(const std::string& id);
    static std::string GetAppSessionID();

    static std::string GetUser();
    static std::string GetDeviceID();
    static std::string GetPintype();
    static void SetPintype(const std::string& pintype);

    static std::string GetChannelSrcHeader();
    static std::string GetChannelSrcSafeBoxHeader();
    static std::string GetUserAgent();
    static std::string GetXSource();
    // Appends a line behind the user-agent lines; it reaches the server classes at the next InitServer.
    static int AddHttpHeader(const std::string& line);

    static void SaftGetSystemInfo(tagSystemInfo& info);
    static int GetSystemBits();
    // 1 for a 32-bit process on a 64-bit kernel, else 0.
    static int IsWow64();
    // The distribution's name and version from os-release ("Debian GNU/Linux", "12"); the kernel's
    // name and release when there is no os-release.
    static std::string getSystemName();
    static std::string getVersionMark();

    // The account and the MD5 digest of the password (the password itself is not kept) that the next
    // password sign-in proves. They join the session only when the server accepts them.
    static void SetUserPsw(const std::string& user, const std::string& password);
    // Blocking: the result of ParseLoginRet (-1 when the transport failed). Asynchronous: the start
    // result; ret.lpFunction later receives the transport status or ParseLoginRet's result.
    static int Login(tagLoginParam& param, tagLoginRet& ret, bool async);
    // 0 when the reply deciphered into a session (the attempt's account and digest and the reply
    // stored, then InitServer ran); the server's code for a failure reply (-1 when that code reads 0);
    // -1 otherwise. A failure keeps the previous session whole: account, digest, reply and token.
    static int ParseLoginRet(const std::string& reply);

    // Hand-over: each non-empty value replaces the session's, then InitServer runs.
    static void SetTokenInfo(const std::string& user, const std::string& token, const std::string& deviceId);
    // Account-login mode: the stored reply's "retsecinf"; otherwise the handed-over token.
    static std::string GetToken();
    // Account-login mode: the stored reply's "appAddress"; otherwise OseHttpsServer while an
    // app-password session exists, else OseServer.
    static std::string GetAppAddress();
    // The JSESSIONID cookie that the verify-code page set, "" when none.
    static std::string GetSessionID();
    // Fills strRandom (a random decimal number) and strSecInfo (Base64 of HEX(MD5(random + account))),
    // the account being the one the next password sign-in proves.
    static void GetRandomCode(tagGetRandomCodeParam& param);
    // The account in international form: prefix + "+86" + account, unless it is a mail account.
    static std::string specialTessel(std::string prefix);

    // Verify codes and the version check. A null callback sends blocking and returns the parser's
    // result (or the transport's failure); otherwise the start result, and the callback (registered
    // under EN_CALLBACK_GETAASVERIFYCODE / EN_CALLBACK_CHECKCLIENTVERSION) gets the outcome.
    static std::string SyncVerfyCode();
    static int GetAasVerifyCode(const tagGetVerifyCodeReq& req, tagGetVerifyCodeRet& ret,
                                void (*callback)(int, const tagGetVerifyCodeRet&), void* user);
    static int ParseGetAasVerifyCode(const std::string& reply, tagGetVerifyCodeRet& ret);
    static int CheckClientVersion(const tagCheckVersionReq& req, tagCheckVersionRet& ret,
                                  void (*callback)(int, const tagCheckVersionRet&), void* user);
    static int ParseCheckClientVersion(const std::string& reply, tagCheckVersionRet& ret);

    // The app password, blocking: the server's code (the transport's on failure, -50 for a reply
    // without one); result receives the status, and for appLogin the failed-attempt count << 16.
    static int appLogin(std::string& password, int& result);
    static int appLogout(int& result);
    static int setAppPwd(std::string& password, int& result);
    static int getAppPwd(int& result);
    static int getAppLoginStatus(int& result);

    // Certificates of the authentication server (callback registered under EN_CALLBACK_SECRETKEY) and
    // the reachability test; GetCertDir is the user's certificate folder.
    static int getSecretKey(tagGetSecretKeyRet& ret, void (*callback)(int, const tagGetSecretKeyRet&),
                            void* user);
    static int ParseSecretKey(const std::string& reply, tagGetSecretKeyRet& ret);
    static bool analyzeSecretKey(std::string content, tagGetSecretKeyRet& ret);
    static bool WriteSecretKey(std::vector<std::string>& certs);
    static bool SetRegValue(plat::RegHive root, std::string key, std::string name, std::string value);
    static int getInternerServer();
    static int ParseInternerServer(const std::string& reply);
    static std::string GetCertDir();

    // The sign-in with another service's credential. With a callback it runs on a worker thread of
    // its own, returns 0 and the callback gets exactly one result (non-zero return: no worker, no
    // callback); without one it runs here and returns the result, response filled. The session changes
    // only when the server signs the user in.
    static int thirdPartyLogin(const ThirdPartyAasLoginPara& para, ThirdPartyAasLoginRsp& response,
                               ThirdLoginCallback callback, void* user);
    static int thirdPartyLogin(const std::string& msisdn, const std::string& credential,
                               const std::string& version, const std::string& routeType,
                               ThirdLoginCallback callback, const std::string& pintype, void* user);
    static int ParseThirdLogin(const std::string& body, const std::string& headers,
                               ThirdPartyAasLoginRsp& response, bool httpsKind, std::string key);
    // The ids the last credential sign-in received.
    static std::string GetLoginID();
    static std::string GetUserID();

    // Sign-out (always asynchronous, kind EN_CALLBACK_THIRD_LOGOUT), pass ticket (EN_CALLBACK_PASSSCRIP)
    // and token refresh (EN_CALLBACK_AUTH_TOKEN_REFRESH); they send the session's values.
    static int thirdPartyLogout(void (*callback)(int, const ThirdPartyAasLogoutRsp&));
    static int ParseThirdLogout(const std::string& body, ThirdPartyAasLogoutRsp& response);
    static int thirPassScrip(tagThirPassScripPara& para, tagThirPassScripRet& ret,
                             void (*callback)(int, const tagThirPassScripRet&), void* user);
    static int ParsePassScrip(const std::string& body, tagThirPassScripRet& ret);
    static int authTokenRefresh(tagAuthTokenRefreshPara& para, tagAuthTokenRefreshRet& ret,
                                void (*callback)(int, tagAuthTokenRefreshRet&));
    static int ParseAuthTokenRefresh(const std::string& body, tagAuthTokenRefreshRet& ret);

private:
    friend struct CAasProbe;      // tests reach the reply decoding and the os-release reader
    friend struct CAasThirdProbe; // tests reach the credential sign-in's steps and its fault hook

    // What a password sign-in proves the account with: the account and the password's MD5 digest.
    struct tagPasswordProof
    {
        std::string strUser;
        std::array<unsigned char, 16> md5Psw{};

        bool operator==(const tagPasswordProof&) const = default;
    };

    // What a credential sign-in proves the account with, kept apart from the session until the server
    // has said yes: the account, the token (the credential, or its digest) and the pin type.
    struct tagThirdLoginProof
    {
        std::string strUser;
        std::string strToken;
        std::string strPintype;
    };

    // A copy of one session value, and its replacement, each under m_auLoTokenInfo.
    static std::string Locked(const std::string& value);
    static void SetLocked(std::string& target, const std::string& value);

    static unsigned long ThreadOfThirdLogin(void* param);
    // The attempts of one sign-in (HTTP, certificates, HTTP, certificates, HTTPS), one at a time.
    static int RunThirdLogin(const ThirdPartyAasLoginPara& para, ThirdPartyAasLoginRsp& response);
    static int SendThirdLoginAttempt(const std::string& url, const std::string& header,
                                     const std::string& body, const std::string& key, bool httpsKind,
                                     ThirdPartyAasLoginRsp& response);
    static int CreateThirdPartyLoginHttp(std::string& url, std::string& header, std::string& body,
                                         std::string& key, ThirdPartyAasLoginPara para);
    static void CreateThirdPartyLoginHttps(std::string& url, std::string& header, std::string& body,
                                           ThirdPartyAasLoginPara para);
    static void CreatePartyLoginBody(std::string& body, ThirdPartyAasLoginPara para);
    static int SendThirdPartyRequest(tagSyncClientHTTPServerParam* req, ThirdPartyAasLoginRsp& response);
    static void StoreThirdLoginSession(const ThirdPartyAasLoginRsp& response,
                                       const tagThirdLoginProof& proof);
    static void ThirdLoginFault(const char* step);
    static bool GetCertFilePath(std::string& first, std::vector<std::string>& others);
    static int GetCertFileInfo(std::string& key, std::string& notBefore);
    static bool AskServerToUpLocalCertInfo();
    static std::string decodeAASLoginBody(const std::string& body, std::string token, std::string appointCode,
                                          std::string pintype);
    // Waits until no credential sign-in worker runs any more.
    static void WaitThirdLoginWorkers();

    // The app password's header block; false when the credential cannot be encoded.
    static bool GetOseHttpHeader(std::string& header);
    static int AppRequest(const char* operation, const char* pwdName, const std::string& password,
                          bool sendSessionId, const char* extraLines, bool isLogin, int& result);

    static void InitServer();
    // The attempt SetUserPsw left, else the session's own account and digest.
    static tagPasswordProof PasswordAttempt();
    static void CaclSecInfo(tagLoginParam& param);
    static void CaclSecInfo(tagGetRandomCodeParam& param);
    static std::string getSecInfo();
    // A child of the stored reply's root element, "" when none.
    static std::string GetLoginRetChild(const char* name);
    // Hex text to bytes, either case; "" for an odd length or a character that is no hex digit.
    static std::string BinaryToStr(const std::string& hex);
    static bool AesDecryptECB(const std::string& cipher, std::string& out, const std::string& key);
    // The value of key in os-release text (quotes and escapes undone), "" when absent.
    static std::string OsReleaseValue(const std::string& text, const std::string& key);
    static std::string FormatUserAgent(const std::string& systemName, const std::string& versionMark,
                                       int bits, const std::string& version, int compress);

    static std::atomic<int> m_LoginType;
    static std::string m_strVerfyCodeUrl;
    static std::string m_strLoginUrl;
    static std::string m_strLoginHttpUrl;
    static std::string m_strLoginHttpsUrl;
    static std::string m_strSafeBoxURL;
    static std::string m_strUser;
    static std::array<unsigned char, 16> m_md5Psw; // the session's password digest
    // The password sign-in not yet accepted (guarded by m_auLoTokenInfo); empty once one succeeds.
    static std::optional<tagPasswordProof> m_loginAttempt;
    static std::string m_strToken;
    static std::string m_strDeviceID;
    static std::string m_strSessionID;
    static std::string m_strLoginRet;
    static std::string m_strPintype;
    static std::string m_strChannelSrcHeader;
    static std::string m_strChannelSrcSafeBoxHeader;
    static std::string m_strUserAgent;
    static std::string m_strXSource;
    static std::recursive_mutex m_auLoTokenInfo;
    static std::recursive_mutex m_lockLoginRet;

    // Credential sign-in (AasThirdLogin.cpp). m_logInID, m_userID and m_thirdProof are guarded by
    // m_auLoTokenInfo; m_lockThirdLogin lets one sign-in run at a time and is taken before any other.
    static std::string m_logInID;
    static std::string m_userID;
    static tagThirdLoginProof m_thirdProof;
    static std::mutex m_lockThirdLogin;
    static std::mutex m_lockThirdWorkers;
    static std::condition_variable m_cvThirdWorkers;
    static int m_nThirdWorkers;
    // Test hook: called at the start of a worker and of each attempt; what it throws is handled there.
    static void (*m_pfnThirdLoginFault)(const char* step);
};
