// CSdkFrame: the exception line, the session line and the callback registration of the exports.
#include "sdk/SdkFrame.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerCallBack.h"
#include "service/Log.h"
#include "service/Redact.h"

void CSdkFrame::Register(void* callback, EN_CALLBACK kind)
{
    if (callback)
        CServerCallBack::AddCallback(callback, kind);
}

void CSdkFrame::Failed(const char* args, const char* what) const
{
    // Null and empty args differ: null gives the bare name, an empty string gives "name()". With
    // "abc", getFile reads "Kestrel_SDK::getFile(abc)".
    const std::string call = args ? std::string(m_name) + "(" + args + ")" : std::string(m_name);
    // what is null when the thrown object was not a std::exception; there is no text then, and a
    // null must not reach %s.
    if (what) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, m_name, "Execption Error [%s] %s", call.c_str(),
                              what);
    } else {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, m_name, "Execption Error [%s]", call.c_str());
    }
}

std::string CSdkFrame::LogSession() const
{
    // Masked before anything else uses it, so the log line and the returned string, which
    // RunInSession puts into the exception line, both lack the raw id.
    const std::string session = SecretMask(CAas::GetAppSessionID());
    CLog::Instance()->Log(CLOG_DEBUG, __FILE__, __LINE__, m_name, "CAas::m_strSessionID = %s",
                          session.c_str());
    return session;
}
