// The dispatch table of CServerCallBack, one row per request kind in kind order (a range row routes a
// block of kinds). A kind without a row is ignored. Add a kind: its row here, in order, with
// DispatchCommon<record, parser, flags> or a handler of its own.
#include "inc/server/src/ServerCallBackTable.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/Notify.h"

#include <algorithm>
#include <iterator>

namespace {

// Kind 1: no record; the sign-in reply is stored by ParseLoginRet, the function gets the result alone.
void HandleLogin(const tagCompletion& completion, const tagDispatchEntry&)
{
    const int result = completion.status != 0 ? completion.status : CAas::ParseLoginRet(completion.body);
    if (completion.key)
        reinterpret_cast<void (*)(int)>(completion.key)(result);
}

// Kind 2: a credential sign-in reply; the raw headers carry its HTTP status, the key is derived as for
// the HTTPS form.
void HandleThirdLogin(const tagCompletion& completion, const tagDispatchEntry&)
{
    ThirdPartyAasLoginRsp record;
    record.pUser = completion.user;
    const int result = completion.status != 0
                           ? completion.status
                           : CAas::ParseThirdLogin(completion.body, completion.statusText, record, true, "");
    if (completion.key)
        reinterpret_cast<ThirdLoginCallback>(completion.key)(result, record);
}

// Kind 4: the function takes the record as modifiable.
void HandleAuthTokenRefresh(const tagCompletion& completion, const tagDispatchEntry&)
{
    tagAuthTokenRefreshRet record;
    const int result =
        completion.status != 0 ? completion.status : CAas::ParseAuthTokenRefresh(completion.body, record);
    if (completion.key)
        reinterpret_cast<void (*)(int, tagAuthTokenRefreshRet&)>(completion.key)(result, record);
}

// Kinds 6000..6011: the session login parses and calls the caller's function itself.
template <EN_CALLBACK Kind> void HandleLoginKind(const tagCompletion& completion, const tagDispatchEntry&)
{
    CLogin::getLoginInstance()->HandleServerResponse(Kind, completion.body, completion.status, completion.key,
                                                     completion.user, completion.statusText);
}

template <EN_CALLBACK Kind> constexpr tagDispatchEntry LoginRow()
{
    return {Kind, Kind, "", HandleLoginKind<Kind>, nullptr};
}

constexpr tagDispatchEntry T_DISPATCH[] = {
    {EN_CALLBACK_LOGIN, EN_CALLBACK_LOGIN, "EN_CALLBACK_LOGIN", HandleLogin, nullptr},
    {EN_CALLBACK_THIRD_LOGIN, EN_CALLBACK_THIRD_LOGIN, "EN_CALLBACK_THIRD_LOGIN", HandleThirdLogin, nullptr},
    {EN_CALLBACK_THIRD_LOGOUT, EN_CALLBACK_THIRD_LOGOUT, "EN_CALLBACK_THIRD_LOGOUT",
     DispatchCommon<ThirdPartyAasLogoutRsp, CAas::ParseThirdLogout, DISPATCH_CONVERT>, nullptr},
    {EN_CALLBACK_AUTH_TOKEN_REFRESH, EN_CALLBACK_AUTH_TOKEN_REFRESH, "EN_CALLBACK_AUTH_TOKEN_REFRESH",
     HandleAuthTokenRefresh, nullptr},
    {EN_CALLBACK_GETAASVERIFYCODE, EN_CALLBACK_GETAASVERIFYCODE, "EN_CALLBACK_GETAASVERIFYCODE",
     DispatchCommon<tagGetVerifyCodeRet, CAas::ParseGetAasVerifyCode, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_CHECKCLIENTVERSION, EN_CALLBACK_CHECKCLIENTVERSION, "EN_CALLBACK_CHECKCLIENTVERSION",
     DispatchCommon<tagCheckVersionRet, CAas::ParseCheckClientVersion, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_PASSSCRIP, EN_CALLBACK_PASSSCRIP, "EN_CALLBACK_PASSSCRIP",
     DispatchCommon<tagThirPassScripRet, CAas::ParsePassScrip, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_SECRETKEY, EN_CALLBACK_SECRETKEY, "EN_CALLBACK_SECRETKEY",
     DispatchCommon<tagGetSecretKeyRet, CAas::ParseSecretKey, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_BRUME_USER_GETSVCSETTIN, EN_CALLBACK_BRUME_USER_GETSVCSETTIN,
     "EN_CALLBACK_BRUME_USER_GETSVCSETTIN",
     DispatchCommon<tagGetSvcSettingRes, CIBrume_user::ParseGetSvcSetting, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_BRUME_USER_SETSVCSETTIN, EN_CALLBACK_BRUME_USER_SETSVCSETTIN,
     "EN_CALLBACK_BRUME_USER_SETSVCSETTIN",
     DispatchCommon<tagSetSvcSettingRes, CIBrume_user::ParseSetSvcSetting, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_GETDISKINFO, EN_CALLBACK_GETDISKINFO, "EN_CALLBACK_GETDISKINFO",
     DispatchCommon<tagGetDiskInfoRet, CIUser::ParseGetDiskInfo, DISPATCH_USER | DISPATCH_FUNCTION>, nullptr},
    // Folder listings: the whole tree's reader takes converted text, the others convert themselves.
    {EN_CATALOG_GETWHOLE, EN_CATALOG_GETWHOLE, "EN_CATALOG_GETWHOLE",
     DispatchCommon<tagGetWholeCatalogRet, CICatalog::ParseGetWholeCatalogRet,
                    DISPATCH_USER | DISPATCH_CONVERT>,
     nullptr},
    {EN_CATALOG_LS, EN_CATALOG_LS, "EN_CATALOG_LS",
     DispatchCommon<tagGetDiskRet, CICatalog::ParseGetDiskRet, DISPATCH_USER>, nullptr},
    {EN_CATALOG_SYNC_INFO, EN_CATALOG_SYNC_INFO, "EN_CATALOG_SYNC_INFO",
     DispatchCommon<tagSyncDirFileInfoRet, CICatalog::ParseSyncDirInfo, DISPATCH_USER>, nullptr},
    {EN_CATALOG_GETRECURSIVEDISK, EN_CATALOG_GETRECURSIVEDISK, "EN_CATALOG_GETRECURSIVEDISK",
     DispatchCommon<tagGetRecursiveDiskRet, CICatalog::ParseGetRecursiveDiskRet, DISPATCH_USER>, nullptr},
    LoginRow<EN_LOGIN_LOGINSERVER>(),
    LoginRow<EN_LOGIN_KEEPACTIVE>(),
    LoginRow<EN_LOGIN_PICTUREVERIFYCODE>(),
    LoginRow<EN_LOGIN_SMSVERIFYCODE>(),
    LoginRow<EN_LOGIN_TESTSERVERONLINE>(),
    LoginRow<EN_LOGIN_GETDYNCPASSWD>(),
    LoginRow<EN_LOGIN_NIMBRALOGIN>(),
    LoginRow<EN_LOGIN_NIMBRALOGINSHOW>(),
    LoginRow<EN_LOGIN_NIMBRAVALIDATE>(),
    LoginRow<EN_LOGIN_NIMBRALOGOUT>(),
    LoginRow<EN_LOGIN_NIMBRAREGISTER>(),
    LoginRow<EN_LOGIN_NIMBRAREGISTERANDLOGIN>(),
    {EN_CB_NOTIFY_SEND_NOTIFY_SMS, EN_CB_NOTIFY_SEND_NOTIFY_SMS, "EN_CB_NOTIFY_SEND_NOTIFY_SMS",
     DispatchCommon<tagSendNotifySMSRet, CNotify::ParseNotifySMS>, nullptr},
    {EN_CB_NOTIFY_SEND_NOTIFY_EMAIL, EN_CB_NOTIFY_SEND_NOTIFY_EMAIL, "EN_CB_NOTIFY_SEND_NOTIFY_EMAIL",
     DispatchCommon<tagSendNotifyEmailRet, CNotify::ParseNotifyEmail>, nullptr},
};

} // namespace

const tagDispatchEntry* FindDispatchEntry(int kind)
{
    const auto* end = std::end(T_DISPATCH);
    const auto* at = std::lower_bound(std::begin(T_DISPATCH), end, kind,
                                      [](const tagDispatchEntry& e, int k) { return e.iLastKind < k; });
    return at != end && at->iFirstKind <= kind ? at : nullptr;
}

const tagDispatchEntry* DispatchEntries(size_t& count)
{
    count = std::size(T_DISPATCH);
    return T_DISPATCH;
}
