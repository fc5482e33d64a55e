// CServerCallBack: the key registry and the completion routine. The per-kind steps live in the
// dispatch table (ServerCallBackTable.cpp).
#include "inc/server/src/ServerCallBack.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerCallBackTable.h"
#include "inc/toolsHelp/StringCoding.h"
#include "service/Log.h"

#include <exception>
#include <map>
#include <mutex>

namespace {

// The registry: request key -> kind. Guarded by its own lock, which is held only for the insert or
// the lookup itself.
std::mutex g_lockCallback;
std::map<void*, EN_CALLBACK> g_mapCallback;

constexpr const char* kRoutine = "CServerCallBack::AsyncServerCallback";

} // namespace

void CServerCallBack::AddCallback(void* key, EN_CALLBACK kind)
{
    XLOG_FUNC_TRACE("CServerCallBack::AddCallback");
    EN_CALLBACK kept = kind;
    {
        std::lock_guard<std::mutex> lock(g_lockCallback);
        kept = g_mapCallback.emplace(key, kind).first->second;
    }
    if (kept != kind)
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CServerCallBack::AddCallback",
                              "key %p stays registered as %d; %d ignored (one result function per kind)", key,
                              static_cast<int>(kept), static_cast<int>(kind));
}

bool CServerCallBack::FindKind(void* key, EN_CALLBACK& kind)
{
    std::lock_guard<std::mutex> lock(g_lockCallback);
    const auto it = g_mapCallback.find(key);
    if (it == g_mapCallback.end())
        return false;
    kind = it->second;
    return true;
}

void CServerCallBack::LogReaderFault(const char* name, const char* what) noexcept
{
    try {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kRoutine,
                              "Execption Error [%s] in the reply's reader %s; the reply counts as unreadable",
                              name, what);
    } catch (...) {
        // Nothing to log with: the result function is still called.
    }
}

void CServerCallBack::AsyncServerCallback(const std::string& body, int status, void* key, void* user,
                                          const std::string& statusText)
{
    XLOG_FUNC_TRACE_DETAIL(kRoutine);
    const char* name = "";
    try {
        // The size goes to DEBUG; the body itself (secrets masked by the log) only to TRACE.
        CLog::Instance()->Log(CLOG_DEBUG, __FILE__, __LINE__, kRoutine,
                              "\nreply of %zu bytes, iRetStatus = %d\n\n", body.size(), status);
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, kRoutine, "\n%s\n", Utf8ToAnsi(body).c_str());

        EN_CALLBACK kind;
        if (!FindKind(key, kind))
            return;
        const tagDispatchEntry* entry = FindDispatchEntry(kind);
        if (!entry)
            return;
        name = entry->szName;
        entry->pfnHandle(tagCompletion{body, status, key, user, statusText, kind}, *entry);
    } catch (const std::exception& e) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kRoutine, "Execption Error [%s(%p,%p,%s)] %s",
                              kRoutine, key, user, name, e.what());
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kRoutine, "Execption Error [%s(%p,%p,%s)]",
                              kRoutine, key, user, name);
    }
}
