// Request and result records of CAas's requests to the authentication server besides the password
// sign-in: verify codes and the version check, certificates, the sign-in with another service's
// credential, sign-out, pass ticket and token refresh. Records cross the library boundary by
// reference; their texts are in the caller's code page. Result records that the completion
// dispatcher builds begin with tagRetHead.
#pragma once

#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

// The new client a server offers (children of "clientVersion").
struct tagClientVersionInfo
{
    std::string strName;
    std::string strVersion;
    std::string strDescription;
    std::string strUrl; // download address of the new client
    std::string strForceUpdate;
    std::string strMd5; // digest of the package
    std::string strSize;
    std::string strUpdateMode;
};

struct tagNamedParameter
{
    std::string strKey;
    std::string strValue;
};

struct tagGetVerifyCodeReq
{
    std::string strAccount; // sent in the body and used as route code
    std::string strRouteType;
};

struct tagGetVerifyCodeRet : tagRetHead
{
    std::string strReturn;
};

struct tagCheckVersionReq
{
    std::string strRouteCode;
    std::string strRouteType;
    std::vector<tagNamedParameter> conditionList; // "version" and "clientType"
};

struct tagCheckVersionRet : tagRetHead
{
    std::string strReturn;
    unsigned char iClientVersion = 0; // 1 when the reply offers a client
    tagClientVersionInfo clientVersion;
};

struct tagGetSecretKeyRet : tagRetHead
{
    std::string strReturn;
    std::string strDesc;
    std::string strNotBefore; // start of validity of the certificates
    std::string strContent;   // one or more PEM certificates
    std::vector<std::string> vecCert;
};

struct tagThirdExtInfo
{
    std::string strPid;    // sent inside "extInfo" when not empty
    std::string strUnused; // read by no code
};

// The sign-in with another service's credential. strCredential is what the user proves the account
// with: a typed password (pin type "9"), an SMS dynamic password ("8") or the messenger's credential
// ("2"); pin types "0" and "9" send its digest, the others the credential itself.
struct ThirdPartyAasLoginPara
{
    std::string strMsisdn;
    std::string strRouteType;
    std::string strRandom;
    std::string strUnused1;
    std::string strVersion;
    std::string strClientType; // the body takes ClientType from the configuration
    std::string strCredential;
    std::string strCpid; // the body takes Cpid from the configuration
    std::string strPintype;
    std::string strVerfycode;
    std::string strUnused2;
    std::string strUnused3;
    tagThirdExtInfo extInfo;
    std::string strLoginMode;
};

struct tagAasServerInfo
{
    unsigned char iClientVersion = 0; // 1 when the reply carried "clientVersion"
    tagClientVersionInfo clientVersion;
    std::string strImsUser;
    std::string strCabSyncmlUrl;
    std::string strPortalUrl;
    std::string strImsAddr;
    std::string strSvnUser;
    std::string strSvnPwd;
    std::string strSvnList;
    std::string strCabGroupUrl;
    std::string strNdUploadUrl;
    std::string strLiveUpdateUrl;
    std::string strRifHttpsUrl;
    std::string strCabHttpUrl;
    std::string strCabHttpsUrl;
    std::string strRifUrl;
    std::string strXmppAddr;
    std::string strBoshUrl;
};

struct tagUserExtInfo
{
    std::string strTmpTicket;
    std::string strPassId;
};

struct ThirdPartyAasLoginRsp : tagRetHead
{
    std::string strSbc;
    std::string strImsPwd;
    std::string strToken;
    std::string strLoginId;
    std::string strHeartTime;
    std::string strExpireTime;
    std::string strUserId;
    std::string strDomain;
    std::string strSvnUser;
    std::string strSvnPwd;
    std::string strSvnList;
    std::string strHtsList;
    std::string strDeviceId;
    tagAasServerInfo serverinfo;
    std::string strExtSecInfo;
    std::string strAccount;
    tagUserExtInfo userExtInfo;
};

using ThirdLoginCallback = void (*)(int result, const ThirdPartyAasLoginRsp& response);

// The worker's parameter record: owned by the worker when there is a result function.
struct tagThirdLoginThreadParam
{
    int iRet = 0;
    ThirdPartyAasLoginRsp* pRsp = nullptr; // the caller's record, or a heap copy with a result function
    ThirdLoginCallback pfnCallback = nullptr;
    void* pUser = nullptr;
    ThirdPartyAasLoginPara* pPara = nullptr; // the worker's private copy of the request
};

struct ThirdPartyAasLogoutRsp
{
    std::string strReturn;
    std::string strDesc;
};

struct tagThirPassScripPara
{
    std::string strMsisdn; // the request sends the session's account and token, not these
    std::string strToken;
};

struct tagThirPassScripRet : tagRetHead
{
    int iReturn = 0;
    std::string strTmpTicket;
    std::string strDesc;
};

struct tagAuthTokenRefreshPara
{
    std::string strFirst; // filled by no caller, read by no code
    std::string strSecond;
};

struct tagAuthTokenRefreshRet
{
    int iReturn = 0;
    std::string strDesc;
    std::string strToken;
    int iExpireTime = 0;
};
