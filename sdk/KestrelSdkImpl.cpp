// The facade's lifecycle exports: start-up (configuration, the SDK.log, the session's login type and
// addresses), the proxy, callback registration and the hand-over of the session's token. Tokens reach
// the log only as a mask.
#include "sdk/KestrelSdk.h"

#include "Logger/XLogTrace.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/Login.h"
#include "sdk/SdkFrame.h"
#include "service/IConfig.h"
#include "service/Log.h"
#include "service/Redact.h"

#include <cstdio>

namespace {

// Shared by the frame and init's log lines; inside the lambda `__func__` would name the lambda's
// call operator instead of init.
constexpr const char* kInit = "Kestrel_SDK::init";

// Text goes through "%s", so a percent sign in it is not read as a conversion. File and line are
// those of this helper, so only function tells the log where the call came from.
void LogInfo(const char* function, const char* text)
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, function, "%s", text);
}

// The argument list of init's exception line.
std::string InitArgs(const char* logDir, unsigned loginType, const char* configDir, int channelKind)
{
    // A longer list is cut at 1199 characters plus the terminator. logDir must not be null here,
    // while configDir may be: "logs", 0, null and 3 give "logs,0,(null),3".
    char text[1200];
    std::snprintf(text, sizeof text, "%s,%u,%s,%d", logDir, loginType, configDir ? configDir : "(null)",
                  channelKind);
    return text;
}

} // namespace

bool init(const char* logDir, unsigned loginType, const char* configDir, int channelKind)
{
    // The facade's own trace; only the first start in the process opens it.
    XLOGGER::XLogStartup("SDKNew");
    // Has to precede InitArgs and the std::string built from logDir, as neither accepts a null
    // pointer.
    if (!logDir) {
        LogInfo(kInit, "日志目录无效pLogDir = NULL");
        return false;
    }
    const CSdkFrame frame(kInit);
    return frame.Run(false, InitArgs(logDir, loginType, configDir, channelKind), [&] {
        // A null configDir leaves the directory unset by this call. The slash is appended
        // unconditionally: "conf" becomes "conf/".
        if (configDir)
            CIConfig::SetConfigDir(std::string(configDir) + "/");
        CAas::SetLoginType(static_cast<int>(loginType));
        CIConfig::InitConfigParam(nullptr);
        const std::string logPath = std::string(logDir) + "/SDK.log";
        // The log level is read from the configuration, so InitConfigParam has to come first.
        CLog::Instance()->Init(logPath.c_str(), CIConfig::GetConfigParam()->LogLevel, 5, 1, 2);
        LogInfo(kInit, "===============[SDK]===============\n");
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, kInit, " type = %s\n\n",
                              loginType == 0 ? "Chirrup" : "AAS");
        CIConfig::SetLoginChirrupMode(static_cast<int>(loginType));
        const auto config = CIConfig::GetConfigParam();
        if (loginType != 0) {
            // The account sign-in sets its addresses itself; init still succeeds.
            CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, kInit, "登陆类型非法[%u]", loginType);
        } else {
            CLogin::getLoginInstance()->InitConfigParam(config.get());
            CAas::InitAas("", config->AasServer, config->ThirdLoginHttp, config->ThirdLoginHttps,
                          channelKind);
        }
        // Reached for each login type, so a non-zero one gets this address too. The path brings
        // its own leading slash; a configured server ending in one would yield two.
        CAas::SetSafeBoxURL(config->OseHttpsServer + "/devapp/ISafe");
        return true;
    });
}

void InitHttpX(const std::string& proxyIP, const std::string& proxyPort, const std::string& proxyUserName,
               const std::string& proxyPassword, unsigned accessType)
{
    KSDK_FRAME("InitHttpX");
    // Run gets no argument text here, which keeps the proxy password out of what the frame is
    // given. The 0 is dropped, since the export returns void.
    frame.Run(0, [&] {
        CHttpX::InitHttpX(proxyIP, proxyPort, proxyUserName, proxyPassword, accessType);
        return 0;
    });
}

bool GetIEProxy(std::string& host, std::string& port)
{
    KSDK_FRAME("GetIEProxy");
    return frame.Run(false, [&] { return CHttpX::GetIEProxy(host, port); });
}

void AddCallBack(void* callback, EN_CALLBACK kind)
{
    KSDK_FRAME("AddCallBack");
    frame.Run(0, [&] {
        // Registers the kind on its own and sends no request.
        CSdkFrame::Register(callback, kind);
        return 0;
    });
}

int setProperties()
{
    return 0;
}

int SetTokenInfo(const std::string& user, const std::string& token, const std::string& deviceId)
{
    KSDK_FRAME("SetTokenInfo");
    // Masked once, ahead of the frame, because the argument text and both log lines need it; the
    // raw token goes only to the two setters below.
    const std::string tokenMark = SecretMask(token);
    return frame.Run(-1, user + "," + tokenMark, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "strUser = %s strToken = %s",
                              user.c_str(), tokenMark.c_str());
        // Either one empty returns -1 before both setters, so the stored token stays as it was.
        // deviceId is not checked.
        if (user.empty() || token.empty()) {
            CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, frame.Name(),
                                  "用户(%s)或TOKEN(%s)为空，不更新TOKEN", user.c_str(), tokenMark.c_str());
            return -1;
        }
        // The token is kept in two places, here and in the login singleton under "AAS"; change
        // them together or they will disagree.
        CAas::SetTokenInfo(user, token, deviceId);
        CLogin::getLoginInstance()->SetDomainToken("AAS", token);
        return 0;
    });
}

int SetTokenInfoEx(const tagSetTokenInfoExParam& param)
{
    KSDK_FRAME("SetTokenInfoEx");
    // Nothing is checked or logged here, and the login singleton's result is what the lambda
    // returns.
    return frame.Run(-1, [&] { return CLogin::getLoginInstance()->SetTokenInfoEx(param); });
}
