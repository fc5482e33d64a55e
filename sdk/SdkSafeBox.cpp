// The safe-box exports: the app password of the safe box (sign in, sign out, set it, ask whether one is
// set, ask whether a safe-box session is open). Each export hands a job to a thread of its own, which
// runs the login singleton's blocking request and calls the caller back there:
//
//   export ─► SafeBoxJob (operation, password, callback) ─► std::thread ─► 0
//                                   thread: CLogin::<operation>(…, state) ─► callback(result, state)
//
// A thread that cannot be started is the caller's failure: std::thread throws, the job it was given is
// destroyed with it, and the frame returns -1, so a caller never waits for a callback that cannot come.
// The sign-in stores the safe-box session id in the session (CAas), where later requests find it.
#include "sdk/KestrelSdk.h"

#include "inc/server/src/Login.h"
#include "sdk/SdkFrame.h"
#include "service/Log.h"

#include <memory>
#include <string>
#include <thread>

namespace {

enum ESafeBoxOperation
{
    SAFEBOX_LOGIN = 1,
    SAFEBOX_LOGOUT = 2,
    SAFEBOX_SET_PASSWORD = 3,
    SAFEBOX_GET_PASSWORD = 4,
    SAFEBOX_LOGIN_STATUS = 5,
};

// The caller's function: the result and the state the server reported (for the sign-in with the count of
// failed password checks in its upper 16 bits).
using SafeBoxCallback = void (*)(int result, int& state);

struct SafeBoxJob
{
    ESafeBoxOperation operation;
    std::string password; // the sign-in's and the new password's; empty otherwise
    int result = -1;
    int state = 0;
    SafeBoxCallback callback;
};

int RunOperation(SafeBoxJob& job)
{
    CLogin* const login = CLogin::getLoginInstance();
    switch (job.operation) {
    case SAFEBOX_LOGIN:
        return login->LoginSafeBox(job.password, job.state);
    case SAFEBOX_LOGOUT:
        return login->LogoutSafeBox(job.state);
    case SAFEBOX_SET_PASSWORD:
        return login->SetSafeBoxPassword(job.password, job.state);
    case SAFEBOX_GET_PASSWORD:
        return login->GetSafeBoxPassword(job.state);
    case SAFEBOX_LOGIN_STATUS:
        return login->GetSafeBoxLoginStatus(job.state);
    }
    return -1;
}

void SafeBoxThreadProc(std::unique_ptr<SafeBoxJob> job)
{
    constexpr const char* kName = "SafeBoxThreadProc";
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, kName, "%d", static_cast<int>(job->operation));
    try {
        job->result = RunOperation(*job);
    } catch (...) {
        // An exception must not end the process from this thread; the caller still hears of the failure.
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kName, "Execption Error [%s]", kName);
        job->result = -1;
    }
    if (job->callback)
        job->callback(job->result, job->state);
}

int StartJob(ESafeBoxOperation operation, const char* password, void* callback)
{
    auto job = std::make_unique<SafeBoxJob>();
    job->operation = operation;
    job->password = CSdkFrame::Text(password);
    job->callback = CSdkFrame::As<SafeBoxCallback>(callback);
    // The job moves into the thread's state; when the start fails, that state and the job go together.
    std::thread(&SafeBoxThreadProc, std::move(job)).detach();
    return 0;
}

} // namespace

int LoginSafeBox(const char* password, void* callback)
{
    KSDK_FRAME("LoginSafeBox");
    return frame.Run(-1, [&] { return StartJob(SAFEBOX_LOGIN, password, callback); });
}

int LogoutSafeBox(void* callback)
{
    KSDK_FRAME("LogoutSafeBox");
    return frame.Run(-1, [&] { return StartJob(SAFEBOX_LOGOUT, nullptr, callback); });
}

int SetSafeBoxPassword(const char* password, void* callback)
{
    KSDK_FRAME("SetSafeBoxPassword");
    return frame.Run(-1, [&] { return StartJob(SAFEBOX_SET_PASSWORD, password, callback); });
}

int GetSafeBoxPassword(void* callback)
{
    KSDK_FRAME("GetSafeBoxPassword");
    return frame.Run(-1, [&] { return StartJob(SAFEBOX_GET_PASSWORD, nullptr, callback); });
}

int GetSafeBoxLoginStatus(void* callback)
{
    KSDK_FRAME("GetSafeBoxLoginStatus");
    return frame.Run(-1, [&] { return StartJob(SAFEBOX_LOGIN_STATUS, nullptr, callback); });
}
