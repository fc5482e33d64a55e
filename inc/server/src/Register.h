// CIRegister: account registration on two services outside the cloud-disk API, both blocking and
// called only through the SDK facade:
//  - PC registration: an XML manageAccount request, sent as application/atom+xml to the subscription
//    proxy (PCRegisterUrl) and authenticated by a WSSE user-token header that carries the portal
//    credential of the first domain of AppDomains (CLogin's token map);
//  - mobile create: a form post (MobileCreateUrl) with the service's application key
//    (MoblieCreateApp_key, a shared value shipped in sdkconfig.ini), answered in JSON.
// Results: the transport's code when the request fails, else the parse result: 0, the service's own
// code, or -50 for a reply of another shape.
#pragma once

#include <string>

struct PCRegisterParam
{
    std::string msisdn;
    std::string TokenType;
    std::string Reserved; // not sent
    std::string Created;
    std::string formnum;
    std::string oprType;
    std::string userType;
    std::string provCode;
    std::string areaCode;
    std::string operatorType;
    std::string privID;
    std::string sourceIPAddress;
    std::string source;
    std::string uid;
};

struct PCRegisterRet
{
    std::string formnum;
    std::string retn;
    std::string desc;
    std::string msisdn;
};

struct tagMobileCreateParam
{
    std::string ip_auth_mobile;
    std::string mobile;
    std::string password;
    std::string sendsms;
    std::string regapps;
};

struct tagMobileCreateRet
{
    int user_id = 0;
    std::string error_code;
    std::string error_msg;
};

class CIRegister
{
public:
    CIRegister() = delete;

    static int PCRegister(const PCRegisterParam& param, PCRegisterRet& ret);
    // reply in the system code page.
    static int ParsePCRegisterRet(const std::string& reply, PCRegisterRet& ret);
    static int MobileCreate(const tagMobileCreateParam& param, tagMobileCreateRet& ret);
    // reply as received (UTF-8 JSON); ret is left alone when the reply is no JSON object.
    static int ParseMobileCreateRet(const std::string& reply, tagMobileCreateRet& ret);
};
