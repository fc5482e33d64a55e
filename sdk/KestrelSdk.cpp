// The library's entry point: on load it prepares the transport and the session (the locks every request
// needs), on unload it frees every request still in flight and waits for a credential sign-in still
// running. A static object does it, so its end runs while the service library's own statics still
// live (it was constructed after them, so it is destroyed before them), at exit and at dlclose alike.
#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "service/Log.h"

#include <exception>

namespace {

void LogFailure(const char* what)
{
    CLog::Instance()->Log(CLOG_ERROR, "KestrelSdk", __LINE__, "DllMain", "Exception Error %s %s", "DllMain",
                          what);
}

template <class Work> void Guarded(Work work)
{
    try {
        work();
    } catch (const std::exception& e) {
        LogFailure(e.what());
    } catch (...) {
        LogFailure("");
    }
}

class CKestrelSdkEntry
{
public:
    CKestrelSdkEntry()
    {
        Guarded([] {
            CHttpX::StartUp();
            CAas::StartUp();
        });
    }
    ~CKestrelSdkEntry()
    {
        Guarded([] {
            CHttpX::ShutDown();
            CAas::ShutDown();
        });
    }
    CKestrelSdkEntry(const CKestrelSdkEntry&) = delete;
    CKestrelSdkEntry& operator=(const CKestrelSdkEntry&) = delete;
};

const CKestrelSdkEntry g_entry;

} // namespace
