// CTansyiApp: the engine library's application object, one per process (TheApp()). It holds what the
// whole engine shares: the GUI's notification callback, the command thread, the UI database object
// (the other database objects live in EngineDatabases()), the signed-in account, the two login
// responses, the three-table lock, the reset sync roots and the overlay-refresh event.
//
// Every engine part notifies the GUI through SendNotify, from whichever thread it runs on. The login
// responses are written by the GUI's thread while the push clients and tasks read them, so they are
// kept under a lock and handed out as copies.
#pragma once

#include "engine/tansyi.h"
#include "platform/core/NamedEvent.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTansyiEventProcesser;

// The overlay-refresh event's name; the GUI waits on it and refreshes the file manager's icons.
inline constexpr char kOverlayEventName[] = "TansyShellEx_Event";

class CTansyiApp
{
public:
    CTansyiApp();
    ~CTansyiApp();
    CTansyiApp(const CTansyiApp&) = delete;
    CTansyiApp& operator=(const CTansyiApp&) = delete;

    // Opens the overlay event (auto reset, not signalled when new); false when it cannot be made.
    bool InitInstance();
    // Starts the command thread once; true when it runs.
    bool InitCTansyiEventProcesser();
    // The command thread; null before it started.
    CTansyiEventProcesser* CommandThread() const;
    // Posts to the command thread; false, with the parameters still the caller's, when there is none.
    bool PostCommand(unsigned message, uintptr_t wParam, intptr_t lParam);

    void SetNotifyCallback(TansyiNotifyCallback callback);
    // The callback's result, or 0 without one.
    int SendNotify(int code, void* param, int* extra);
    // Removes the callback and waits (at most timeout) until no call of it runs any more: after it the
    // caller's objects are its own again, though the engine's threads may still report (to nobody).
    // False when a call still ran at the timeout.
    bool DetachNotify(std::chrono::milliseconds timeout);
    // Tells the GUI that items changed state: sets the overlay event when it is open.
    void UpdataItemState();

    // The GUI's database object, created at start-up beside the others; null before.
    CUIDdatabase* UIDatabase() const { return m_pUIDB.get(); }
    void CreateUIDatabase();

    void SetCurrentAccount(const std::string& account);
    std::string CurrentAccount() const;

    // The sync disk's response is stored as given; the virtual drive's gets the next device id.
    void SetAasRsp(const ThirdPartyAasLoginRsp& response);
    void SetVDAasRsp(const ThirdPartyAasLoginRsp& response);
    ThirdPartyAasLoginRsp GetAasRsp() const;
    ThirdPartyAasLoginRsp GetVDAasRsp() const;

    // Held around the unbinding transaction and the analysis's adoption of an item.
    std::recursive_mutex& ThreeTableLock() { return m_threeTableLock; }

    // Sync roots the GUI reported as reset; nothing reads them, the runner forgets them when it loads.
    void AddResetDir(const std::string& path);
    void ClearResetDirs();

    // The stamp of the latest pause or resume of sync as a whole.
    int64_t ActiveSyncTimeStamp() const { return m_nActiveSyncStamp.load(); }
    // A new stamp, later than every earlier one, made the active stamp.
    int64_t NewActiveSyncTimeStamp();

private:
    plat::NamedEvent m_overlayEvent;
    std::unique_ptr<CTansyiEventProcesser> m_pCommandThread;
    std::unique_ptr<CUIDdatabase> m_pUIDB;
    std::atomic<TansyiNotifyCallback> m_pfnNotify{nullptr};
    std::mutex m_notifyLock; // with m_notifyDone: the calls of the callback running now
    std::condition_variable m_notifyDone;
    int m_notifyCalls = 0;

    mutable std::mutex m_lock; // the account, the login responses and the reset roots
    std::string m_strAccount;
    ThirdPartyAasLoginRsp m_aasRsp;
    ThirdPartyAasLoginRsp m_vdAasRsp;
    std::vector<std::string> m_resetDirs;

    std::recursive_mutex m_threeTableLock;
    std::atomic<int64_t> m_nActiveSyncStamp{0};
};

CTansyiApp& TheApp();

// The device id the virtual drive's push connection uses: the last character replaced by the digit
// after it (a non-digit counts as 0, so it becomes "1"; "9" becomes "0"). An empty id stays empty.
std::string NextDeviceId(const std::string& deviceId);
