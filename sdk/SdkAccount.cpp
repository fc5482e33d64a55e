// The account exports around the sign-in: verify codes (picture, authentication server, SMS), the
// client's version check, the user's service settings, the dynamic password, the account portal's
// sign-in, validation, sign-out and registration, and the two registrations of a new account.
//
//   picture and SMS codes:   CLogin (the login singleton registers the kind itself)
//   the rest with a caller's record: register the kind when a callback is given -> the service call,
//                            blocking into the caller's record without one
//   getDyncPasswd:           the export's own record; without a callback only the code comes back
//   registrations:           blocking into the caller's record
#include "sdk/KestrelSdk.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/Login.h"
#include "sdk/SdkFrame.h"
#include "service/Log.h"
#include "service/Redact.h"

namespace {

// An account-portal request of the login singleton, which takes the callback as its key but leaves
// registering its kind to the caller.
template <class Param, class Ret>
int PortalRequest(const CSdkFrame& frame, EN_CALLBACK kind,
                  int (CLogin::*operation)(const Param&, Ret&, void*, void*), const Param& param, Ret& ret,
                  void* callback, void* user)
{
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, kind);
        return (CLogin::getLoginInstance()->*operation)(param, ret, callback, user);
    });
}

} // namespace

int GetPictureVerifyCode(const tagPictureVerifyCodeParam& param, void* callback)
{
    KSDK_FRAME("GetPictureVerifyCode");
    return frame.Run(-1, param.strAlgorithm, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "pvcp.strAlgorithm = %s",
                              param.strAlgorithm.c_str());
        return CLogin::getLoginInstance()->GetPictureVerifyCode(
            param, CSdkFrame::As<CLogin::PictureVerifyCodeCallback>(callback));
    });
}

int GetAasVerifyCode(const tagGetVerifyCodeReq& req, tagGetVerifyCodeRet& ret, void* callback, void* user)
{
    KSDK_FRAME("GetAasVerifyCode");
    return frame.Run(-1, req.strAccount, [&] {
        return CSdkFrame::Forward(&CAas::GetAasVerifyCode, EN_CALLBACK_GETAASVERIFYCODE, req, ret, callback,
                                  user);
    });
}

int CheckClientVersion(const tagCheckVersionReq& req, tagCheckVersionRet& ret, void* callback, void* user)
{
    KSDK_FRAME("CheckClientVersion");
    return frame.Run(-1, req.strRouteCode, [&] {
        return CSdkFrame::Forward(&CAas::CheckClientVersion, EN_CALLBACK_CHECKCLIENTVERSION, req, ret,
                                  callback, user);
    });
}

int GetSmsVerifyCode(const tagSmsVerifyCodeParam& param, void* callback)
{
    KSDK_FRAME("GetSmsVerifyCode");
    const std::string codeMask = SecretMask(param.strCertCode);
    const std::string sessionMask = SecretMask(param.strCertSessionId);
    return frame.Run(-1, param.strMobileNumber + "," + codeMask + "," + sessionMask, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(),
                              "svcp.strMobileNumber= %s  svcp.strCertCode= %s svcp.strCertSessionId= %s ",
                              param.strMobileNumber.c_str(), codeMask.c_str(), sessionMask.c_str());
        return CLogin::getLoginInstance()->GetSmsVerifyCode(
            param, CSdkFrame::As<CLogin::SmsVerifyCodeCallback>(callback));
    });
}

int GetSvcSetting(const tagGetSvcSettingReq& req, tagGetSvcSettingRes& res, void* callback, void* user)
{
    KSDK_FRAME("GetSvcSetting");
    return frame.Run(-1, req.account, [&] {
        return CSdkFrame::Forward(&CIBrume_user::GetSvcSetting, EN_CALLBACK_BRUME_USER_GETSVCSETTIN, req, res,
                                  callback, user);
    });
}

int SetSvcSetting(const tagSetSvcSettingReq& req, tagSetSvcSettingRes& res, void* callback, void* user)
{
    KSDK_FRAME("SetSvcSetting");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIBrume_user::SetSvcSetting, EN_CALLBACK_BRUME_USER_SETSVCSETTIN, req, res,
                                  callback, user);
    });
}

int getDyncPasswd(const tagGetDyncPasswdParam& param, void* callback, void* user)
{
    KSDK_FRAME("getDyncPasswd");
    // Blocking, the answer stays in this record: callers that need it pass a callback.
    tagGetDyncPasswdRet discarded;
    return PortalRequest(frame, EN_LOGIN_GETDYNCPASSWD, &CLogin::getDyncPasswd, param, discarded, callback,
                         user);
}

int NimbraLogin(const tagNimbraLoginParam& param, tagNimbraLoginShowRet& ret, void* callback, void* user)
{
    KSDK_FRAME("NimbraLogin");
    return PortalRequest(frame, EN_LOGIN_NIMBRALOGIN, &CLogin::NimbraLogin, param, ret, callback, user);
}

// One kind for both sign-ins: their replies are read alike.
int NimbraThirdLogin(const tagNimbraThirdLoginParam& param, tagNimbraLoginShowRet& ret, void* callback,
                     void* user)
{
    KSDK_FRAME("NimbraThirdLogin");
    return PortalRequest(frame, EN_LOGIN_NIMBRALOGIN, &CLogin::NimbraThirdLogin, param, ret, callback, user);
}

int NimbraValidate(const tagNimbraValidateParam& param, tagNimbraValidateRet& ret, void* callback, void* user)
{
    KSDK_FRAME("NimbraValidate");
    return PortalRequest(frame, EN_LOGIN_NIMBRAVALIDATE, &CLogin::NimbraValidate, param, ret, callback, user);
}

int NimbraLogout(const tagNimbraLogoutParam& param, tagNimbraLogoutRet& ret, void* callback, void* user)
{
    KSDK_FRAME("NimbraLogout");
    return PortalRequest(frame, EN_LOGIN_NIMBRALOGOUT, &CLogin::NimbraLogout, param, ret, callback, user);
}

int NimbraRegister(const tagNimbraRegisterParam& param, tagNimbraRegisterRet& ret, void* callback, void* user)
{
    KSDK_FRAME("NimbraRegister");
    return PortalRequest(frame, EN_LOGIN_NIMBRAREGISTER, &CLogin::NimbraRegister, param, ret, callback, user);
}

int NimbraRegisterAndLogin(const tagNimbraRegisterAndLoginParam& param, tagNimbraRegisterAndLoginRet& ret,
                           void* callback, void* user)
{
    KSDK_FRAME("NimbraRegisterAndLogin");
    return PortalRequest(frame, EN_LOGIN_NIMBRAREGISTERANDLOGIN, &CLogin::NimbraRegisterAndLogin, param, ret,
                         callback, user);
}

int PCRegister(const PCRegisterParam& param, PCRegisterRet& ret)
{
    KSDK_FRAME("PCRegister");
    return frame.Run(-1, [&] { return CIRegister::PCRegister(param, ret); });
}

int MobileCreate(const tagMobileCreateParam& param, tagMobileCreateRet& ret)
{
    KSDK_FRAME("MobileCreate");
    return frame.Run(-1, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(),
                              "ip_auth_mobile = %s  mobile = %s  regapps = %s   sendsms = %s",
                              param.ip_auth_mobile.c_str(), param.mobile.c_str(), param.regapps.c_str(),
                              param.sendsms.c_str());
        return CIRegister::MobileCreate(param, ret);
    });
}
