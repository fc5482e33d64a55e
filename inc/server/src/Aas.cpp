// CAas session state: the statics, the start-up calls, the server addresses and the client-identity
// header lines (channel, user agent, added lines), each read and written under m_auLoTokenInfo.
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "Logger/XLogTrace.h"
#include "service/IConfig.h"

// Atomic because GetLoginType reads it without taking m_auLoTokenInfo.
std::atomic<int> CAas::m_LoginType{0};
std::string CAas::m_strVerfyCodeUrl;
std::string CAas::m_strLoginUrl;
std::string CAas::m_strLoginHttpUrl;
std::string CAas::m_strLoginHttpsUrl;
std::string CAas::m_strSafeBoxURL;
std::string CAas::m_strUser;
std::array<unsigned char, 16> CAas::m_md5Psw{};
std::optional<CAas::tagPasswordProof> CAas::m_loginAttempt;
std::string CAas::m_strToken;
std::string CAas::m_strDeviceID;
std::string CAas::m_strSessionID;
std::string CAas::m_strLoginRet;
std::string CAas::m_strPintype;
std::string CAas::m_strChannelSrcHeader;
std::string CAas::m_strChannelSrcSafeBoxHeader;
std::string CAas::m_strUserAgent;
std::string CAas::m_strXSource;
std::recursive_mutex CAas::m_auLoTokenInfo;
std::recursive_mutex CAas::m_lockLoginRet;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The line carries its own CRLF, so callers can put further header lines straight behind it. An
// empty channel still yields a header line, with an empty value.
std::string ChannelLine(const std::string& channel)
{
    return "x-orvenna-channelSrc:" + channel + "\r\n";
}

} // namespace

void CAas::StartUp()
{
    XLOG_FUNC_TRACE("CAas::StartUp");
}

void CAas::ShutDown()
{
    XLOG_FUNC_TRACE("CAas::ShutDown");
    // A credential sign-in's worker uses the library until its callback has returned.
    WaitThirdLoginWorkers();
}

void CAas::SetLoginType(int type)
{
    XLOG_FUNC_TRACE("CAas::SetLoginType");
    m_LoginType = type;
}

int CAas::GetLoginType()
{
    return m_LoginType;
}

void CAas::InitAas(const std::string& verifyCodeUrl, std::string loginUrl, const std::string& loginHttpUrl,
                   const std::string& loginHttpsUrl, int channelKind)
{
    XLOG_FUNC_TRACE("CAas::InitAas");
    XLOGGER::XLogStartup("SDKNew");

    // The configuration must be loaded by now: the version, the compression switch and the
    // channels are read from it here, and a later change reaches these lines only through another
    // InitAas.
    const auto config = CIConfig::GetConfigParam();
    // Computed before the lock: the system facts read files.
    const std::string userAgent = FormatUserAgent(getSystemName(), getVersionMark(), GetSystemBits(),
                                                  config->Version, config->IsCompressHttp);

    // One lock spans all the assignments, so no getter can run between them and see new addresses
    // beside old header lines.
    Guard lock(m_auLoTokenInfo);
    // The facade passes no verify-code server; the verify-code pages live on the authentication server.
    m_strVerfyCodeUrl = verifyCodeUrl.empty() ? loginUrl : verifyCodeUrl;
    m_strLoginHttpUrl = loginHttpUrl;
    m_strLoginHttpsUrl = loginHttpsUrl;
    // Moved last, because the verify-code fallback above still reads loginUrl.
    m_strLoginUrl = std::move(loginUrl);
    // Kind 1 selects LumenfoldChannel; every other value takes Channel.
    m_strChannelSrcHeader = ChannelLine(channelKind == 1 ? config->LumenfoldChannel : config->Channel);
    m_strChannelSrcSafeBoxHeader = ChannelLine(config->ChannelSafeBox);
    // Replaces the whole text, so lines that AddHttpHeader appended before this call are dropped
    // from it; add them after InitAas.
    m_strUserAgent = userAgent;
}

// Works on its arguments alone and needs no lock. For "Debian GNU/Linux", "12", 64, "1.0" and
// compress 0 it returns "x-UserAgent:PC|PC|Debian GNU/Linux 12 64|1.0" and a CRLF.
std::string CAas::FormatUserAgent(const std::string& systemName, const std::string& versionMark, int bits,
                                  const std::string& version, int compress)
{
    std::string line = "x-UserAgent:PC|PC|" + systemName + " " + versionMark + " " + std::to_string(bits) +
                       "|" + version + "\r\n";
    // Only the exact value 1 adds the second header line, so the result may hold two complete
    // lines.
    if (compress == 1)
        line += "Accept-Encoding: gzip, deflate\r\n";
    return line;
}

// The parameter must stay a reference: by value, the static would be copied at the call, before
// the lock is held. The returned copy is built before the guard is released.
std::string CAas::Locked(const std::string& value)
{
    Guard lock(m_auLoTokenInfo);
    return value;
}

void CAas::SetLocked(std::string& target, const std::string& value)
{
    Guard lock(m_auLoTokenInfo);
    target = value;
}

// getSecretKey appends its path, which starts with a slash, directly to this address.
std::string CAas::GetLoginUrl()
{
    return Locked(m_strLoginUrl);
}

std::string CAas::GetVerfyCodeUrl()
{
    return Locked(m_strVerfyCodeUrl);
}

std::string CAas::GetLoginHttpUrl()
{
    return Locked(m_strLoginHttpUrl);
}

std::string CAas::GetLoginHttpsUrl()
{
    return Locked(m_strLoginHttpsUrl);
}

void CAas::SetSafeBoxURL(const std::string& url)
{
    XLOG_FUNC_TRACE("CAas::SetSafeBoxURL");
    SetLocked(m_strSafeBoxURL, url);
}

std::string CAas::GetSafeBoxURL()
{
    return Locked(m_strSafeBoxURL);
}

// An empty id means that no app-password session exists; AppRequest clears it this way on
// appLogout and then sends no session line.
void CAas::SetAppSessionID(const std::string& id)
{
    SetLocked(m_strSessionID, id);
}

std::string CAas::GetAppSessionID()
{
    return Locked(m_strSessionID);
}

std::string CAas::GetUser()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetUser");
    return Locked(m_strUser);
}

std::string CAas::GetDeviceID()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetDeviceID");
    return Locked(m_strDeviceID);
}

std::string CAas::GetPintype()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetPintype");
    return Locked(m_strPintype);
}

void CAas::SetPintype(const std::string& pintype)
{
    SetLocked(m_strPintype, pintype);
}

std::string CAas::GetChannelSrcHeader()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetChannelSrcHeader");
    return Locked(m_strChannelSrcHeader);
}

// AppRequest appends its extra lines directly behind this text and relies on the closing CRLF.
std::string CAas::GetChannelSrcSafeBoxHeader()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetChannelSrcSafeBoxHeader");
    return Locked(m_strChannelSrcSafeBoxHeader);
}

std::string CAas::GetUserAgent()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetUserAgent");
    return Locked(m_strUserAgent);
}

std::string CAas::GetXSource()
{
    XLOG_FUNC_TRACE_DETAIL("CAas::GetXSource");
    return Locked(m_strXSource);
}

// The line must bring its own CRLF, since none is added. The user-agent text accumulates while
// m_strXSource keeps just the latest line: after "A:1" and then "B:2", the first ends with both
// and the second holds "B:2". Repeating a line appends it again.
int CAas::AddHttpHeader(const std::string& line)
{
    XLOG_FUNC_TRACE_DETAIL("CAas::AddHttpHeader");
    Guard lock(m_auLoTokenInfo);
    m_strUserAgent += line;
    m_strXSource = line;
    return 0;
}
