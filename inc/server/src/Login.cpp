// CLogin: the instance, its configuration copy, the per-domain token map, the request path of the
// portal operations and the completion dispatch of the kinds 6000..6011 (see Login.h).
#include "inc/server/src/Login.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerCallBack.h"
#include "service/IConfig.h"
#include "service/Log.h"

namespace {

// Keeps the sign-in state that other code reads and routes the replies of the portal requests. The
// configuration, the token map and the canned reply each have their own lock, held only for a
// copy, lookup or swap and not across logging, sending or callbacks. A request leaves through
// PostRequest or SendAccountRequest with CServerCallBack as its completion; HandleServerResponse
// then picks the parser by kind, stores a new ticket where the kind yields one, and calls the
// function behind key.
constexpr const char* kMobileMarker = "%MOBILENO%";
constexpr size_t kMobileChars = 11;

std::mutex g_lockCanned;
std::string g_strCannedReply; // empty: no canned reply in this process

void LogAt(int level, const char* function, const char* text)
{
    CLog::Instance()->Log(level, __FILE__, __LINE__, function, "%s", text);
}

// The canned reply for request address url: the marker replaced by the (up to) 11 characters that
// follow the first "mobileno=".
std::string CannedReply(const std::string& url)
{
    std::string reply;
    {
        // Works on a copy, so the stored reply keeps its marker for the next request and the lock
        // is free during the text work.
        std::lock_guard<std::mutex> lock(g_lockCanned);
        reply = g_strCannedReply;
    }
    std::string mobile;
    const std::string key = "mobileno=";
    if (const size_t at = url.find(key); at != std::string::npos)
        mobile = url.substr(at + key.size(), kMobileChars);
    // Only the first marker is replaced. With "mobileno=12345678901&a=b" in the address it becomes
    // 12345678901; without "mobileno=" it is replaced by nothing.
    if (const size_t at = reply.find(kMobileMarker); at != std::string::npos)
        reply.replace(at, std::char_traits<char>::length(kMobileMarker), mobile);
    return reply;
}

bool HasCannedReply()
{
    std::lock_guard<std::mutex> lock(g_lockCanned);
    return !g_strCannedReply.empty();
}

// The void pointer carries no type, so Record must be exactly the record type that the function
// behind key takes; the kind is what ties the two together. A null key means that nobody wants the
// result.
template <class Record> void CallKey(void* key, int result, const Record& record)
{
    if (key)
        reinterpret_cast<void (*)(int, const Record&)>(key)(result, record);
}

} // namespace

// Starting with a default object gives Config() something to return before the first
// InitConfigParam.
CLogin::CLogin() : m_configParam(std::make_shared<const tagConfigParam>()) {}

CLogin* CLogin::getLoginInstance()
{
    static CLogin instance;
    return &instance;
}

void CLogin::InitConfigParam(const tagConfigParam* param)
{
    if (!param)
        return;
    // The copy is made before the lock is taken. The object is const and replaced as a whole, so a
    // reader holding an earlier pointer from Config() keeps a consistent, if older, configuration
    // until it lets go.
    auto copy = std::make_shared<const tagConfigParam>(*param);
    std::lock_guard<std::mutex> lock(m_lockState);
    m_configParam = std::move(copy);
}

std::shared_ptr<const tagConfigParam> CLogin::Config()
{
    std::lock_guard<std::mutex> lock(m_lockState);
    return m_configParam;
}

void CLogin::SetCannedPortalReply(std::string reply)
{
    std::lock_guard<std::mutex> lock(g_lockCanned);
    g_strCannedReply = std::move(reply);
}

std::string CLogin::GetTokenByDomain(const std::string& domain)
{
    // Stays empty for an unknown domain, so the caller cannot tell a missing entry from one stored
    // empty.
    std::string token;
    {
        std::lock_guard<std::mutex> lock(m_lockTokens);
        if (const auto it = m_mapTokenRet.find(domain); it != m_mapTokenRet.end())
            token = it->second;
    }
    // The token itself never reaches the log.
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CLogin::GetTokenByDomain",
                          "domain [%s]: token of %zu characters", domain.c_str(), token.size());
    return token;
}

void CLogin::SetDomainToken(const std::string& domain, const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_lockTokens);
    m_mapTokenRet[domain] = token;
}

void CLogin::ReplaceTokenMap(std::map<std::string, std::string> tokens)
{
    size_t size = 0;
    {
        std::lock_guard<std::mutex> lock(m_lockTokens);
        // Swaps the whole map: a domain that is not in tokens loses its token. The size is read
        // under the same lock, so the logged number belongs to this map.
        m_mapTokenRet = std::move(tokens);
        size = m_mapTokenRet.size();
    }
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CLogin::ReplaceTokenMap",
                          "m_mapTokenRet.size() = %d", static_cast<int>(size));
}

int CLogin::SetTokenInfoEx(const tagSetTokenInfoExParam& param)
{
    CAas::SetTokenInfo(param.strUser, param.strToken, param.strDeviceID);
    const std::pair<const char*, const std::string*> tokens[] = {
        {"AAS", &param.strToken},
        {"BrindleHao", &param.strBrindleHao},
        {"access_token", &param.strAccessToken},
        {"access_secret", &param.strAccessSecret},
    };
    for (const auto& [domain, token] : tokens) {
        // An empty token is skipped, so the domain keeps its earlier one: a call with only
        // strToken set updates "AAS" and leaves the other three alone. CAas above gets its three
        // values even when they are empty.
        if (!token->empty())
            SetDomainToken(domain, *token);
    }
    return 0;
}

int CLogin::LoginSafeBox(std::string& password, int& result)
{
    return CAas::appLogin(password, result);
}

int CLogin::LogoutSafeBox(int& result)
{
    return CAas::appLogout(result);
}

int CLogin::SetSafeBoxPassword(std::string& password, int& result)
{
    return CAas::setAppPwd(password, result);
}

int CLogin::GetSafeBoxPassword(int& result)
{
    return CAas::getAppPwd(result);
}

int CLogin::GetSafeBoxLoginStatus(int& result)
{
    return CAas::getAppLoginStatus(result);
}

int CLogin::PostRequest(tagAsyncClientHTTPServerParam& request, void* key, EN_CALLBACK kind)
{
    // Registered before sending, because the completion may run on another thread before the send
    // call returns, and it needs the kind that belongs to key.
    CServerCallBack::AddCallback(key, kind);
    request.lpCallBack = &CServerCallBack::AsyncServerCallback;
    request.lpKey = key;
    if (CIConfig::GetConfigParam()->N5ByPassChirrup == 1) {
        if (HasCannedReply()) {
            // The canned completion runs on the calling thread, before PostRequest returns. A
            // caller must not hold a lock that its callback takes too.
            CServerCallBack::AsyncServerCallback(CannedReply(request.strUrl), 0, key, request.lpUser,
                                                 "200 OK");
            return 0;
        }
        LogAt(CLOG_WARN, "CLogin::PostRequest", "N5ByPassChirrup = 1 has no canned reply here; request sent");
    }
    return CHttpX::AsyncClientHTTPServer(request);
}

int CLogin::SendAccountRequest(const std::string& url, const std::string& method, const std::string& header,
                               const std::string& body, void* key, void* user, std::string& reply)
{
    // The key decides the form. With one, the return value only tells how the start went and reply
    // stays untouched; without one, the call blocks and fills reply. Unlike PostRequest, this
    // registers no kind for key.
    if (key) {
        const tagAsyncClientHTTPServerParam request(url, header, body, method,
                                                    &CServerCallBack::AsyncServerCallback, key, user, "");
        return CHttpX::AsyncClientHTTPServer(request);
    }
    const tagSyncClientHTTPServerParam request(url, header, body, method, "");
    // Counts as failed unless the transport sets a result.
    int result = -1;
    reply = CHttpX::SyncClientHTTPServer(request, result);
    return result;
}

void CLogin::HandleServerResponse(EN_CALLBACK kind, const std::string& body, int status, void* key,
                                  void* user, const std::string& statusText)
{
    // The account-portal kinds: parse only what arrived; the caller's function gets the status else.
    const auto parsed = [&](auto& record, auto parse) {
        if (status != 0)
            LogAt(CLOG_ERROR, "CLogin::HandleServerResponse", "iRetStatus != 0");
        return CServerCallBack::CompletionResult(status, "CLogin::HandleServerResponse",
                                                 [&] { return (this->*parse)(body, record); });
    };

    // The first five kinds have handlers of their own that get the raw status. The others parse
    // into a record local to their case, so the reference passed to the callback is valid only
    // during that call; a callback that needs the data later must copy it.
    switch (kind) {
    case EN_LOGIN_LOGINSERVER:
        return HandleLoginServerResponse(body, status, key, user, statusText);
    case EN_LOGIN_KEEPACTIVE:
        return HandleKeepActiveResponse(body, status, key);
    case EN_LOGIN_PICTUREVERIFYCODE:
        return HandlePictureVerifyCodeResponse(body, status, key);
    case EN_LOGIN_SMSVERIFYCODE:
        return HandleSmsVerifyCodeResponse(body, status, key);
    case EN_LOGIN_TESTSERVERONLINE:
        return HandleTestServerOnlineResponse(body, status, key);
    case EN_LOGIN_GETDYNCPASSWD: {
        tagGetDyncPasswdRet ret;
        const int result = parsed(ret, &CLogin::ParseGetDyncPasswd);
        return CallKey(key, result, ret);
    }
    case EN_LOGIN_NIMBRALOGIN:
    case EN_LOGIN_NIMBRALOGINSHOW: {
        tagNimbraLoginShowRet ret;
        // The ticket is stored before the callback runs, so the callback can already fetch it with
        // GetTokenByDomain. Unlike in SetTokenInfoEx, an empty ticket overwrites the earlier one.
        // A failed result leaves the stored token alone.
        const int result = parsed(ret, &CLogin::ParseNimbraLoginShow);
        // The asynchronous path stores the ticket also when it is empty.
        if (result == 0)
            SetDomainToken("BrindleHao", ret.strSt);
        return CallKey(key, result, ret);
    }
    case EN_LOGIN_NIMBRAVALIDATE: {
        tagNimbraValidateRet ret;
        const int result = parsed(ret, &CLogin::ParseNimbraValidate);
        return CallKey(key, result, ret);
    }
    case EN_LOGIN_NIMBRALOGOUT: {
        tagNimbraLogoutRet ret;
        const int result = parsed(ret, &CLogin::ParseNimbraLogout);
        return CallKey(key, result, ret);
    }
    case EN_LOGIN_NIMBRAREGISTER: {
        tagNimbraRegisterRet ret;
        const int result = parsed(ret, &CLogin::ParseNimbraRegister);
        return CallKey(key, result, ret);
    }
    case EN_LOGIN_NIMBRAREGISTERANDLOGIN: {
        tagNimbraRegisterAndLoginRet ret;
        const int result = parsed(ret, &CLogin::ParseNimbraRegisterAndLogin);
        // Registering also signs in, so its ticket goes to the same domain as that of a plain
        // login, again ahead of the callback.
        if (result == 0)
            SetDomainToken("BrindleHao", ret.strSt);
        return CallKey(key, result, ret);
    }
    // For these kinds the function behind key is not called.
    default:
        return; // the rest of 6000..6999 has no operation
    }
}
