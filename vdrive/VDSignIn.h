// The drive's sign-in inside the host process: while the program holds its sign-in lock
// ("TansySyncLoginMutex"), the program's sign-in record "RCSLoginInfo" (HKCU SOFTWARE\Quorlane,
// "account;token;deviceId;...") starts the drive's own SDK session and, whenever the account changes,
// the account's caches (catalogs, received shares, thumbnails); a new token only reaches the SDK.
// Without the lock nobody is signed in: the program is started so that the user can sign in, and the
// drive refuses.
//
// One process-wide instance. Its values (account, token, user id, pass id) are read and written under
// one lock, since the host's threads, the view's listing thread and the SDK's callbacks read them; the
// flags read from other threads are atomics.
#pragma once

#include "VDCacheDefs.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The first three non-empty ';'-fields of the record (account, token, device id); the rest is ignored.
struct VDLoginRecord
{
    std::string account;
    std::string token;
    std::string deviceId;
};

class CVDSignIn
{
public:
    // What the sign-in calls outside the drive; tests replace them (an empty function keeps the real one).
    struct Hooks
    {
        std::function<bool(const std::string& logDir, const std::string& configDir)> sdkInit;
        std::function<int(const std::string& account, const std::string& token, const std::string& deviceId)>
            setTokenInfo;
        // Starts the program; false when it could not be started.
        std::function<bool(const std::string& program, const std::vector<std::string>& args)> launch;
        // Whether the program holds its sign-in lock.
        std::function<bool()> signedIn;
    };

    static CVDSignIn& Instance();

    // Splits at ';' skipping empty fields; false for fewer than three fields.
    static bool ParseLoginRecord(const std::string& value, VDLoginRecord& record);

    // The program holds its sign-in lock.
    bool IsProgramSignedIn() const;
    // S_OK when signed in, E_ACCESSDENIED otherwise (the program is started when nobody is signed in).
    long Login();
    // The record read and applied; false when it is missing or malformed, or the SDK does not start.
    bool InitLoginInfoFromRegistry();

    std::string Account() const;
    std::string Token() const;
    std::u16string GetUserID() const;
    void SetUserID(const std::u16string& id);
    std::u16string GetPassID() const;

    // The program folder: the folder above the module's (sdkconfig.ini, Config.ini, the program).
    std::string ProgramFolder() const;
    // The folder of sdkconfig.ini: TANSY_SDK_CONFIG_DIR when set, else the program folder.
    std::string SdkConfigDir() const;
    // "<documents>/Tansy/<account>"; empty without an account or for one that is no plain name.
    static std::string AccountFolder(const std::string& account);

    // Set by the view when the program quits; transfers stop while it is set; a new sign-in clears it.
    std::atomic<int> quitFlag{0};
    // "NewFunctionMsg" and "NewFunctionSafeBox" of the account's NimbraSet.ini (default 1).
    std::atomic<int> newFunctionMsg{1};
    std::atomic<int> newFunctionSafeBox{1};

    // Whether an opened file still waits for its upload (set by the transfers); such files survive the
    // reset of "VDOpenFiles" at an account change.
    using PendingUpload = bool (*)(const std::string& path);
    void SetPendingUpload(PendingUpload pending);
    // Empties the folder except the files pending says still wait (and the folders that hold them).
    static void ResetOpenFiles(const std::string& folder, PendingUpload pending);

    // The view's receivers, registered with both caches at every account change (the view sets them).
    void SetCacheReceivers(VDCacheEventReceiver listing, VDCacheEventReceiver page);

    // Counts for callers that wait on a sign-in's effects: cache set-ups and tokens handed to the SDK.
    int CacheSetups() const { return m_cacheSetups.load(); }
    int TokenUpdates() const { return m_tokenUpdates.load(); }

    void SetHooks(Hooks hooks);
    // Forgets the account, token and session (tests; the caches are left as they are).
    void ResetForTest();

private:
    CVDSignIn() = default;
    bool StartSdk();
    void SetUpCaches(const std::string& account);
    void ApplyProxyText();
    void PrefetchWhenAsked(const std::string& account);

    mutable std::mutex m_lock;
    std::string m_account;
    std::string m_token;
    std::string m_proxyText;
    std::u16string m_userId;
    std::u16string m_passId;
    bool m_sdkStarted = false;
    bool m_firstInit = true;
    VDCacheEventReceiver m_listingReceiver = nullptr;
    VDCacheEventReceiver m_pageReceiver = nullptr;
    PendingUpload m_pendingUpload = nullptr;
    Hooks m_hooks;
    // Sign-ins run one at a time; the values above are also read without it, under m_lock.
    std::mutex m_signInLock;
    std::atomic<int> m_cacheSetups{0};
    std::atomic<int> m_tokenUpdates{0};
};
