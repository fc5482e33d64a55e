// The address book's sign-in (LoginDlg.h): the portal's sign-in with the account server's token, the
// registration when the portal does not know the account, and the address book's token, written to the
// registry store for the virtual drive and announced to its views. The blocking form runs on its
// caller's thread; the chain of completions follows each token refresh on the SDK's threads.
#include "app/LoginDlg.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <chrono>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// The group list's answer for an access token the platform no longer takes.
constexpr int kAccessTokenInvalid = 102;

// One restart of the chain per refresh: a platform that keeps refusing does not keep it going.
std::atomic<bool> g_bChainRestarted{false};
std::atomic<int> g_nChainsEnded{0};

tagNimbraThirdLoginParam PortalRequest()
{
    tagNimbraThirdLoginParam param;
    getTokenByDomain("AAS", param.strCredential);
    param.strType = "qztoken";
    return param;
}

tagNimbraRegisterAndLoginParam RegisterRequest(const std::string& password)
{
    tagNimbraRegisterAndLoginParam param;
    getTokenByDomain("AAS", param.strCredential);
    param.strType = "qztoken";
    param.strPassword = password;
    return param;
}

// Writes the three domain tokens for the virtual drive and tells its views.
void PublishTokens(const char* function)
{
    std::string portal;
    std::string access;
    std::string secret;
    getTokenByDomain("BrindleHao", portal);
    getTokenByDomain("access_token", access);
    getTokenByDomain("access_secret", secret);
    if (Untils::SaveOPToken(portal, access, secret) != 1)
        TANSY_LOG(LOG_ERROR, "%s: Write Accese_token To Lumenfold Fail!!!", function);
    TANSY_LOG(LOG_INFO, "Before SendCopyData2VD   SHELL_REFRESH_NIMBRA_OP_TOKEN");
    Untils::SendCopyData2VD({kShellRefreshOpToken, 0, {}});
    TANSY_LOG(LOG_INFO, "after SendCopyData2VD   SHELL_REFRESH_NIMBRA_OP_TOKEN");
}

void ChainEnded()
{
    ++g_nChainsEnded;
}

} // namespace

int CLoginDlg::NimbraLoginAndGetToken(const std::string& password)
{
    XLOG_FUNC_TRACE("CLoginDlg::NimbraLoginAndGetToken");
    TANSY_LOG(LOG_INFO, "NimbraLoginAndGetToken::getTokenByDomain");
    const tagNimbraThirdLoginParam portal = PortalRequest();
    TANSY_LOG(LOG_INFO, "NimbraLoginAndGetToken::NimbraThirdLogin");
    const auto begin = std::chrono::steady_clock::now();
    tagNimbraLoginShowRet shown;
    if (NimbraThirdLogin(portal, shown, nullptr, nullptr) != 0) {
        // Only a password the user typed registers the account; other sign-ins have none to give.
        TANSY_LOG(LOG_INFO, "NimbraLoginAndGetToken::NimbraThirdLogin Fail, getTokenByDomain Again.");
        if (!password.empty()) {
            TANSY_LOG(LOG_INFO, "NimbraLoginAndGetToken::NimbraRegisterAndLogin.");
            tagNimbraRegisterAndLoginRet registered;
            NimbraRegisterAndLogin(RegisterRequest(password), registered, nullptr, nullptr);
        }
    }
    tagAuthGetTokenRet token;
    const int result = authGetToken({}, token, nullptr, nullptr);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    TANSY_LOG(LOG_INFO, "登录通讯录耗时：%d毫秒结果：%d ", static_cast<int>(ms.count()), result);
    if (result != 0)
        return result;
    PublishTokens("CLoginDlg::NimbraLoginAndGetToken");
    return 0;
}

void CLoginDlg::StartAddressBookChain()
{
    g_bChainRestarted = false;
    tagNimbraLoginShowRet unused;
    if (NimbraThirdLogin(PortalRequest(), unused, reinterpret_cast<void*>(&CLoginDlg::ThirdLoginCallback),
                         nullptr) != 0)
        ChainEnded();
}

int CLoginDlg::AddressBookChainsEnded()
{
    return g_nChainsEnded.load();
}

void CLoginDlg::ThirdLoginCallback(int result, const tagNimbraLoginShowRet&)
{
    // A refresh keeps no typed password (it is wiped after the sign-in), so a portal that does not know
    // the account is not registered with one here; the token request follows regardless.
    if (result != 0)
        TANSY_LOG(
            LOG_INFO,
            "CLoginDlg::ThirdLoginCallback: the portal refused (%d); no registration without a password.",
            result);
    tagAuthGetTokenRet unused;
    if (authGetToken({}, unused, reinterpret_cast<void*>(&CLoginDlg::AuthGetTokenCallback), nullptr) != 0)
        ChainEnded();
}

void CLoginDlg::AuthGetTokenCallback(int result, const tagAuthGetTokenRet&)
{
    if (result != 0) {
        ChainEnded();
        return;
    }
    PublishTokens("CLoginDlg::AuthGetTokenCallback");
    tagGroupGetListRet groups;
    const int listed = groupGetList({}, groups, nullptr, nullptr);
    bool expected = false;
    if (listed == kAccessTokenInvalid && g_bChainRestarted.compare_exchange_strong(expected, true)) {
        tagNimbraLoginShowRet unused;
        if (NimbraThirdLogin(PortalRequest(), unused, reinterpret_cast<void*>(&CLoginDlg::ThirdLoginCallback),
                             nullptr) == 0)
            return;
    }
    ChainEnded();
}
