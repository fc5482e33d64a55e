// The engine's application object (TansyiApp.h).
#include "engine/TansyiApp.h"

#include "Public/inc/Database/UIDdatabase.h"
#include "engine/EngineScans.h"
#include "engine/TansyiEventProcesser.h"

#include <chrono>

// Holds the state the engine's threads share and passes messages between them and the GUI.
// Commands go to the command thread once InitCTansyiEventProcesser has started it; notices go out
// through a callback that is counted while it runs, so that it can be detached. m_lock guards the
// account, the login answers and the reset folders, while m_notifyLock guards the count of running
// callbacks.
CTansyiApp::CTansyiApp() = default;
CTansyiApp::~CTansyiApp() = default;

CTansyiApp& TheApp()
{
    // Never destroyed: the engine's threads may still report while the process ends.
    static CTansyiApp* const app = new CTansyiApp();
    return *app;
}

bool CTansyiApp::InitInstance()
{
    return m_overlayEvent.IsOpen() || m_overlayEvent.Create(kOverlayEventName, false);
}

bool CTansyiApp::InitCTansyiEventProcesser()
{
    if (m_pCommandThread)
        return true;
    auto thread = std::make_unique<CTansyiEventProcesser>();
    // Set before the thread starts, so its first command already finds the scans.
    thread->SetScanService(&CEngineScans::Instance());
    if (!thread->CreateThread())
        return false;
    // Stored only once the thread was created: after a failure the pointer stays empty,
    // PostCommand returns false and a later call can try again.
    m_pCommandThread = std::move(thread);
    return true;
}

CTansyiEventProcesser* CTansyiApp::CommandThread() const
{
    return m_pCommandThread.get();
}

bool CTansyiApp::PostCommand(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return m_pCommandThread && m_pCommandThread->PostThreadMessage(message, wParam, lParam);
}

void CTansyiApp::SetNotifyCallback(TansyiNotifyCallback callback)
{
    m_pfnNotify.store(callback);
}

int CTansyiApp::SendNotify(int code, void* param, int* extra)
{
    TansyiNotifyCallback callback = nullptr;
    {
        // Reading the callback and counting the call under one lock leaves DetachNotify no gap: it
        // either sees this call counted or has already cleared the callback.
        std::lock_guard<std::mutex> lock(m_notifyLock);
        callback = m_pfnNotify.load();
        if (!callback)
            return 0;
        ++m_notifyCalls;
    }
    // Called without the lock, so a callback may send another notice itself.
    const int result = callback(code, param, extra);
    {
        std::lock_guard<std::mutex> lock(m_notifyLock);
        --m_notifyCalls;
    }
    m_notifyDone.notify_all();
    return result;
}

// Stops new notices, then waits for running ones; false when some still run at the timeout.
// Calling it from inside a callback would wait for that very call.
bool CTansyiApp::DetachNotify(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_notifyLock);
    m_pfnNotify.store(nullptr);
    return m_notifyDone.wait_for(lock, timeout, [this] { return m_notifyCalls == 0; });
}

void CTansyiApp::UpdataItemState()
{
    m_overlayEvent.Set();
}

void CTansyiApp::CreateUIDatabase()
{
    if (!m_pUIDB)
        m_pUIDB = std::make_unique<CUIDdatabase>();
}

void CTansyiApp::SetCurrentAccount(const std::string& account)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_strAccount = account;
}

std::string CTansyiApp::CurrentAccount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_strAccount;
}

void CTansyiApp::SetAasRsp(const ThirdPartyAasLoginRsp& response)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_aasRsp = response;
    // Without a device id, the second answer keeps its earlier value.
    if (response.strDeviceId.empty())
        return;
    m_vdAasRsp = response;
    m_vdAasRsp.strDeviceId = NextDeviceId(response.strDeviceId);
}

void CTansyiApp::SetVDAasRsp(const ThirdPartyAasLoginRsp& response)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_vdAasRsp = response;
}

ThirdPartyAasLoginRsp CTansyiApp::GetAasRsp() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_aasRsp;
}

ThirdPartyAasLoginRsp CTansyiApp::GetVDAasRsp() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_vdAasRsp;
}

void CTansyiApp::AddResetDir(const std::string& path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_resetDirs.push_back(path);
}

void CTansyiApp::ClearResetDirs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_resetDirs.clear();
}

int64_t CTansyiApp::NewActiveSyncTimeStamp()
{
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    int64_t active = m_nActiveSyncStamp.load();
    int64_t stamp = 0;
    do {
        // Later than every earlier stamp even when two requests read the clock at the same moment.
        stamp = now > active ? now : active + 1;
    } while (!m_nActiveSyncStamp.compare_exchange_weak(active, stamp));
    return stamp;
}

std::string NextDeviceId(const std::string& deviceId)
{
    if (deviceId.empty())
        return deviceId;
    const char last = deviceId.back();
    // A last character that is no digit counts as 0: "a7" gives "a8", "a9" gives "a0", "ax" gives
    // "a1".
    const int digit = last >= '0' && last <= '9' ? last - '0' : 0;
    std::string next = deviceId;
    next.back() = static_cast<char>('0' + (digit + 1) % 10);
    return next;
}
