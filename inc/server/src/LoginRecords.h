// Request and result records of the session login (CLogin): the messenger portal's sign-in,
// keep-alive and verify codes, the account portal's interfaces and the dynamic password, and the
// token hand-over. They cross the SDK facade unchanged, so their member order is part of the contract.
#pragma once

#include <map>
#include <string>

// Hand-over of a session signed in elsewhere: the session values and the per-domain tokens.
struct tagSetTokenInfoExParam
{
    std::string strUser;
    std::string strToken; // authentication-server token, stored as "AAS"
    std::string strDeviceID;
    std::string strBrindleHao; // account-portal ticket
    std::string strAccessToken;
    std::string strAccessSecret;
};

// ---- messenger portal ----

struct tagLoginServerParam
{
    std::string strSid;      // messenger number
    std::string strMobileNo; // the SDK puts the account the user typed here
    std::string strEmail;
    int iPswType = 0; // sent as "v4digest-type"
    std::string strReserved1;
    std::string strUserId; // numeric messenger user id, may be empty
    std::string strVerifyPictureId;
    std::string strVerifyCodeValue; // empty when no picture code is involved
    std::string strReserved2;
    std::string strPassword; // in clear; only its digest leaves the process
};

// Result of sign-in and keep-alive.
struct tagLoginServerRet
{
    void* pUser = nullptr; // the caller's user pointer for a sign-in, null for a keep-alive
    std::string strReserved1;
    std::string strReserved2;
    std::string strUri;
    std::string strMobileNo;
    int iUserStatus = 0;
    std::string strUserId;
    std::string strReserved3;
    std::string strReserved4;
    // The verification challenge of a refusal.
    std::string strAlgorithm;
    std::string strType;
    std::string strText;
    std::string strTips;
    std::map<std::string, std::string> mapCredentials; // domain -> credential
};

struct tagKeepActiveParam
{
    std::string strSsiCredential; // sent as the cookie "ssic"
    std::string strDomains;       // separators already "%3b"
};

struct tagPictureVerifyCodeParam
{
    std::string strAlgorithm;
};

struct tagPictureVerifyCodeRet
{
    std::string strId;
    std::string strPic; // the picture's bytes
};

struct tagSmsVerifyCodeParam
{
    std::string strCertSessionId;
    std::string strCertCode;
    std::string strMobileNumber;
};

struct tagSmsVerifyCodeRet
{
    int iCode = 0;
    std::string strUserMsg;
};

struct tagTestServerOnlineParam
{
};

struct tagTestServerOnlineRet
{
};

// ---- dynamic password (authentication server) ----

struct tagGetDyncPasswdParam
{
    std::string strAccount;
    std::string strRandom;
    std::string strMode;
    std::string strReqType;
};

struct tagGetDyncPasswdRet
{
    std::string strReturn;
    std::string strDesc;
};

// ---- account portal; the unnamed texts are not read by the requests ----

struct tagNimbraLoginShowParam
{
    std::string strReserved1;
    std::string strReserved2;
    std::string strOnce;
};

struct tagNimbraLoginParam
{
    std::string strReserved1;
    std::string strReserved2;
    std::string strOnce;
    std::string strAccount;
    std::string strPassword; // sent only as its MD5 digest
};

struct tagNimbraThirdLoginParam
{
    std::string strReserved1;
    std::string strReserved2;
    std::string strOnce;
    std::string strReserved3;
    std::string strCredential;
    std::string strType;
};

struct tagNimbraValidateParam
{
    std::string strReserved1;
    std::string strReserved2;
    std::string strOnce;
    std::string strSt;
};

struct tagNimbraLogoutParam
{
    std::string strReserved1;
    std::string strSt;
    std::string strReserved2;
    std::string strKeepSession;
    std::string strOnce;
};

struct tagNimbraSendCodeParam
{
    std::string strReserved1;
    std::string strAccount;
    std::string strOnce;
};

struct tagNimbraRegisterParam
{
    std::string strReserved1;
    std::string strPassword; // sent only as its MD5 digest
    std::string strOnce;
    std::string strAccount;
    std::string strCode;
    std::string strReserved2;
    std::string strCredential;
    std::string strType;
};

struct tagNimbraRegisterAndLoginParam : tagNimbraRegisterParam
{
};

// Result of the login page, of login and of login with another service's credential.
struct tagNimbraLoginShowRet
{
    std::string strErrorCode;
    std::string strMsg;
    std::string strSt; // service ticket, stored as "BrindleHao"
    std::string strExpires;
};

struct tagNimbraValidateRet
{
    std::string strErrorCode;
    std::string strMsg;
    std::string strId;
    std::string strMobile;
    std::string strEmail;
};

struct tagNimbraLogoutRet
{
    std::string strErrorCode;
    std::string strMsg;
    std::string strReserved;
};

struct tagNimbraSendCodeRet
{
    std::string strErrorCode;
    std::string strMsg;
};

struct tagNimbraRegisterRet
{
    std::string strErrorCode;
    std::string strMsg;
    std::string strId;
};

struct tagNimbraRegisterAndLoginRet
{
    std::string strErrorCode;
    std::string strMsg;
    std::string strId;
    std::string strSt;
    std::string strExpires;
};
