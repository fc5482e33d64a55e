// The engine's push logins, sinks and start-up (PushTargets.h).
#include "engine/PushTargets.h"

#include "engine/BoshClient.h"
#include "engine/PushSink.h"
#include "engine/TansyiApp.h"
#include "engine/XmppClient.h"
#include "platform/core/TextCodec.h"
#include "sdk/KestrelSdk.h"

#include <functional>
#include <mutex>
#include <vector>

namespace {

// The session token of the service domain "AAS"; empty when there is none.
std::string AasToken()
{
    std::string token;
    if (getTokenByDomain("AAS", token) != 0)
        token.clear();
    return token;
}

tagPushLogin LoginOf(const ThirdPartyAasLoginRsp& response, EPushTransport transport)
{
    tagPushLogin login;
    login.account = TheApp().CurrentAccount();
    login.token = AasToken();
    login.deviceId = response.strDeviceId;
    login.servers =
        transport == EPushTransport::Xmpp ? response.serverinfo.strXmppAddr : response.serverinfo.strBoshUrl;
    return login;
}

class CSyncDiskSink : public IPushSink
{
public:
    void OnFolderPushed(const std::string& folderId) override
    {
        TANSYI_StartSyncServer(new std::string(folderId));
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_PUSHMSG, nullptr, nullptr);
    }
    void OnCalendarPushed() override { TheApp().SendNotify(TANSYI_NOTIFY_CAL, nullptr, nullptr); }
};

class CVDSink : public IPushSink
{
public:
    void OnFolderPushed(const std::string& folderId) override
    {
        // Valid during the call only, as the GUI's callback expects.
        std::u16string wide = plat::TextCodec::Utf8ToUtf16(folderId);
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_PUSHMSG2VD, nullptr, reinterpret_cast<int*>(wide.data()));
    }
    // The virtual drive has no calendar.
    void OnCalendarPushed() override {}
};

} // namespace

PushLoginSource SyncDiskPushLogin(EPushTransport transport)
{
    return [transport] { return LoginOf(TheApp().GetAasRsp(), transport); };
}

PushLoginSource VDPushLogin(EPushTransport transport)
{
    return [transport] { return LoginOf(TheApp().GetVDAasRsp(), transport); };
}

IPushSink& SyncDiskPushSink()
{
    static CSyncDiskSink sink;
    return sink;
}

IPushSink& VDPushSink()
{
    static CVDSink sink;
    return sink;
}

namespace {

std::mutex g_startedLock;
std::vector<std::function<void()>> g_stoppers; // one per client started, in start order

template <class TClient> void Run(TClient* client)
{
    client->RunClient();
    const std::lock_guard<std::mutex> lock(g_startedLock);
    g_stoppers.emplace_back([client] { client->StopClient(); });
}

} // namespace

void StartPushClients()
{
    // Once per process: a kind that fell back to BOSH never returns to XMPP.
    static bool started = false;
    if (started)
        return;
    started = true;
    if (CXmppClient* xmpp = CXmppClient::GetInstance(); xmpp->ConnectServer())
        Run(xmpp);
    else
        Run(CBoshClient::GetInstance());
    if (CVDXmppClient* xmpp = CVDXmppClient::GetInstance(); xmpp->ConnectServer())
        Run(xmpp);
    else
        Run(CVDBoshClient::GetInstance());
}

void StopPushClients()
{
    std::vector<std::function<void()>> stoppers;
    {
        const std::lock_guard<std::mutex> lock(g_startedLock);
        stoppers.swap(g_stoppers);
    }
    for (const auto& stop : stoppers)
        stop();
}
