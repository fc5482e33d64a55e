// CAas: where the session's token and service address come from (the stored sign-in reply in
// account-login mode, the hand-over otherwise), the hand-over itself, and the re-initialisation of
// every server class with the session.
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerInits.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"
#include "service/Log.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

void LogMode(const char* function, int loginChirrupMode)
{
    CLog::Instance()->Log(CLOG_DEBUG, __FILE__, __LINE__, function, "IsChirrup?%s",
                          loginChirrupMode == 0 ? "Is Chirrup" : "Is Wendle");
}

} // namespace

// Parses the stored reply afresh on each call and reads one child of its first element. A missing
// reply, a missing child and an empty child all give the empty string, so callers cannot tell them
// apart.
std::string CAas::GetLoginRetChild(const char* name)
{
    Guard lock(m_lockLoginRet);
    CMarkup xml;
    xml.SetDoc(m_strLoginRet);
    if (!xml.FindElem() || !xml.FindChildElem(name))
        return {};
    return xml.GetChildData();
}

std::string CAas::getSecInfo()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::getSecInfo");
    Guard lock(m_auLoTokenInfo);
    return GetLoginRetChild("retsecinf");
}

// A getter with a side effect: in a non-zero mode it overwrites m_strToken with the reply's
// retsecinf, even when that is empty; in mode 0 it returns the member as stored.
std::string CAas::GetToken()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetToken");
    Guard lock(m_auLoTokenInfo);
    const int mode = CIConfig::GetConfigParam()->IsLoginChirrupMode;
    LogMode("CAas::GetToken", mode);
    if (mode != 0)
        m_strToken = getSecInfo();
    return m_strToken;
}

std::string CAas::GetAppAddress()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetAppAddress");
    Guard lock(m_auLoTokenInfo);
    const auto config = CIConfig::GetConfigParam();
    LogMode("CAas::GetAppAddress", config->IsLoginChirrupMode);
    // In mode 0 the address depends on the session id: OseServer while it is empty, OseHttpsServer
    // once it is set.
    if (config->IsLoginChirrupMode == 0)
        return m_strSessionID.empty() ? config->OseServer : config->OseHttpsServer;
    return GetLoginRetChild("appAddress");
}

// An empty argument leaves the stored value in place, so a caller can renew one value alone.
void CAas::SetTokenInfo(const std::string& user, const std::string& token, const std::string& deviceId)
{
    XLOG_FUNC_TRACE("CAas::SetTokenInfo");
    Guard lock(m_auLoTokenInfo);
    if (!user.empty())
        m_strUser = user;
    if (!token.empty()) {
        GetToken(); // in account-login mode the reply's token is put in place first, then replaced
        m_strToken = token;
    }
    if (!deviceId.empty())
        m_strDeviceID = deviceId;
    InitServer();
}

void CAas::InitServer()
{
    XLOG_FUNC_TRACE("CAas::InitServer");
    CIConfig::InitConfigParam(nullptr);

    Guard lock(m_auLoTokenInfo);
    // The mode has to be set before the arguments are gathered, because GetAppAddress and GetToken
    // both branch on it. Those getters lock m_auLoTokenInfo again, which works because the mutex
    // is recursive.
    CIConfig::SetLoginChirrupMode(m_LoginType);

    tagServerInitArgs args;
    args.strUser = GetUser();
    args.strAddress = GetAppAddress();
    args.strToken = GetToken();
    args.strDeviceID = GetDeviceID();
    args.strMarketUrl = CIConfig::GetConfigParam()->MarketUrl;
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::InitServer",
                          "session for the server classes: user[%s], addr[%s], token of %zu characters",
                          args.strUser.c_str(), args.strAddress.c_str(), args.strToken.size());
    CServerInits::InitAll(args);
}
