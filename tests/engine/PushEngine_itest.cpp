// The engine's push path end to end, signed in against the local cloud: TANSYI_StartXmppClient makes
// the command thread start both kinds of client from the stored login responses; a change another
// client makes on the cloud disk reaches the GUI's callback as TANSYI_NOTIFY_TASK_PUSHMSG (after the
// remote-scan request went to the command thread), and the virtual drive's client reports the pushed
// folder id with TANSYI_NOTIFY_TASK_PUSHMSG2VD. No engine log holds the token, plain or encoded.
#include "engine/PushStanzas.h"
#include "engine/TansyiApp.h"
#include "engine/XmppClient.h"
#include "engine/tansyi.h"
#include "inc/server/src/Login.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "support/DiskShaper.h"
#include "support/SignedInCloud.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_mutex;
int g_pushes = 0;
std::vector<std::string> g_vdFolders;

int RecordNotify(int code, void*, int* extra)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (code == TANSYI_NOTIFY_TASK_PUSHMSG)
        ++g_pushes;
    if (code == TANSYI_NOTIFY_TASK_PUSHMSG2VD && extra)
        g_vdFolders.push_back(plat::TextCodec::Utf16ToUtf8(reinterpret_cast<const char16_t*>(extra)));
    return 0;
}

class PushEngine : public servertest::SignedInCloudTest
{
};

TEST_F(PushEngine, ACloudChangeReachesTheEngineAfterSignIn)
{
    ASSERT_EQ(TANSYI_Initialize(&RecordNotify), 0);
    TheApp().SetCurrentAccount(m_cloud.Account());
    // What the sign-in leaves behind: the session token of the "AAS" domain.
    CLogin::getLoginInstance()->SetDomainToken("AAS", m_token);
    ThirdPartyAasLoginRsp rsp;
    rsp.strDeviceId = "PC-DEV-1";
    rsp.serverinfo.strXmppAddr = "127.0.0.1:" + std::to_string(m_cloud.XmppPort());
    rsp.serverinfo.strBoshUrl = m_cloud.HttpUrl() + "/http-bind";
    TANSYI_SetAasRsp(rsp);
    TANSYI_SetVDAasRsp(rsp);
    servertest::RememberSecret(BuildPushCredential(m_cloud.Account(), kPushDomain, m_token));

    ASSERT_EQ(TANSYI_StartXmppClient(), 0);
    // Both kinds signed in over XMPP.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const Json::Value state = Control("GET", "/localcloud/control/push?account=" + m_cloud.Account());
        return state["xmpp"].asInt() == 2;
    }));

    servertest::CDiskShaper shaper(m_cloud);
    const auto bound = shaper.MakeFolders(m_cloud.Account(), servertest::kRootCatalog, {"Docs"});
    ASSERT_EQ(bound.size(), 1u);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_pushes >= 1 && !g_vdFolders.empty();
    }));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        EXPECT_EQ(g_vdFolders.front(), bound[0]);
    }
    TANSYI_Destroy();
    // The virtual drive's client runs for the life of the process; the test ends it before the cloud.
    CVDXmppClient::GetInstance()->StopClient();

    std::vector<std::string> logs;
    const std::string logDir = plat::Folders::DocumentsDir() + "/Tansy/log";
    for (const auto& entry : std::filesystem::directory_iterator(logDir))
        logs.push_back(entry.path().string());
    ASSERT_FALSE(logs.empty());
    for (const std::string& hit : servertest::SecretsInLogs(logs))
        ADD_FAILURE() << "a log holds a secret: " << hit;
}

} // namespace
