// Everything the local cloud's interfaces work on: the store (accounts, sessions, the disk, blobs,
// upload tasks, the change journal), the fault rules, the settings and the servers' base addresses.
// One CCloud lives for the life of the process; every interface's Register function receives it.
#pragma once

#include "localcloud/frame/Faults.h"
#include "localcloud/push/PushHub.h"
#include "localcloud/push/XmppServer.h"
#include "localcloud/store/Accounts.h"
#include "localcloud/store/BlobStore.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Disk.h"
#include "localcloud/store/Journal.h"
#include "localcloud/store/NoticeOutbox.h"
#include "localcloud/store/Sessions.h"
#include "localcloud/store/UploadTasks.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace localcloud {

struct CCloudSettings
{
    int64_t quotaBytes = int64_t(10) << 30;
    int64_t tokenTtlSeconds = 24 * 3600;
    int64_t uploadTaskTtlSeconds = 24 * 3600;
    // The public configuration of "/devapp/ICommon": key and value pairs with their version.
    std::map<std::string, std::string> commonConfig;
    std::string commonConfigVersion;
    // The most changes one calendar sync report lists; more are cut short with a 507 response.
    int64_t caldavSyncLimit = 500;
    // The most journal changes one page of the disk's change feed looks at.
    int64_t syncFeedChanges = 1000;
    // Words a folder name may not hold, as the service's content filter refuses them (9470); an item
    // whose name holds one is not shared either.
    std::vector<std::string> sensitiveWords{"敏感词"};

    // Whether the text holds one of the sensitive words.
    bool HoldsSensitiveWord(const std::string& text) const
    {
        for (const std::string& word : sensitiveWords)
            if (!word.empty() && text.find(word) != std::string::npos)
                return true;
        return false;
    }
};

class CCloud
{
public:
    explicit CCloud(std::string dataDir);

    // Opens the database (core schema applied) and the blob folders; 0, or a code with error filled.
    int Open(std::string& error);
    // 0 while every schema part applied so far has its tables; else -1 with the reason in error. The
    // server checks it once every interface has applied its part and does not start without them.
    int CheckSchema(std::string& error);

    // A new account with its disk (root folder), quota from the settings. 0 or kResultAccountExists.
    int CreateAccount(const std::string& account, const std::string& password, CAccountRow* out = nullptr);
    // Creates the account, or sets its password when it exists (the demo account of --seed).
    int EnsureAccount(const std::string& account, const std::string& password);

    const std::string& DataDir() const { return m_dataDir; }
    CCloudSettings& Settings() { return m_settings; }
    CClock& Clock() { return m_clock; }
    CDatabase& Db() { return m_db; }
    CBlobStore& Blobs() { return m_blobs; }
    CJournal& Journal() { return m_journal; }
    CAccounts& Accounts() { return m_accounts; }
    CSessions& Sessions() { return m_sessions; }
    CDisk& Disk() { return m_disk; }
    CUploadTasks& UploadTasks() { return m_uploadTasks; }
    CFaults& Faults() { return m_faults; }
    // The share notices accepted (Notify.cpp), shown by the control route.
    CNoticeOutbox& Notices() { return m_notices; }
    // The push service: its core and its XMPP listener (started with the servers).
    CPushHub& Push() { return m_push; }
    CXmppServer& Xmpp() { return m_xmpp; }

    // Base addresses ("http://127.0.0.1:port"), set once the servers are bound, before any request;
    // routes hand them to clients (service addresses, upload and download addresses).
    void SetBaseUrls(std::string http, std::string https);
    const std::string& HttpUrl() const { return m_httpUrl; }
    const std::string& HttpsUrl() const { return m_httpsUrl; }
    // The XMPP listener's "ip:port" as the sign-in reply's "xmppaddr" names it; set with the servers.
    void SetXmppAddress(std::string address) { m_xmppAddress = std::move(address); }
    const std::string& XmppAddress() const { return m_xmppAddress; }

private:
    std::string m_dataDir;
    CCloudSettings m_settings;
    CClock m_clock;
    CDatabase m_db;
    CBlobStore m_blobs;
    CJournal m_journal;
    CAccounts m_accounts;
    CSessions m_sessions;
    CDisk m_disk;
    CUploadTasks m_uploadTasks;
    CFaults m_faults;
    CNoticeOutbox m_notices;
    CPushHub m_push;
    CXmppServer m_xmpp;
    std::string m_httpUrl;
    std::string m_httpsUrl;
    std::string m_xmppAddress;
};

} // namespace localcloud
