// CIUser: the user interface "/devapp/IUser" of the service: the disk quota and the login log.
// A server-interface class: CAas::InitServer gives it the session (InitIUser), the requests send XML
// blocking or, with async set, through the completion dispatcher (kind EN_CALLBACK_GETDISKINFO for the
// disk quota), and the Parse functions read the replies (also for the dispatcher).
#pragma once

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerDefine.h"

#include <string>

struct tagGetDiskInfoParam
{
    std::string strMSISDN;
};

// Both sizes are the server's decimal texts (megabytes).
struct tagGetDiskInfoRet : tagRetHead
{
    std::string freeDiskSize;
    std::string diskSize;
    void (*lpFunction)(int result, const tagGetDiskInfoRet& ret) = nullptr;
};

struct tagGetLoginLogParam
{
    std::string user;
    std::string type;
};

// The texts stay UTF-8 as the reply carries them.
struct tagGetLoginLogRet
{
    std::string usr;
    std::string userID;
    std::string loginType;
    std::string clientType;
    std::string clientIP;
    std::string proxyIp;
    std::string mac;
    std::string clientVersion;
    std::string loginTime;
    std::string aasLoginID;
    std::string status;
    std::string statusText;
    std::string strReserved; // no exchange fills it
    void (*lpFunction)(int result, const tagGetLoginLogRet& ret) = nullptr;
};

class CIUser
{
public:
    CIUser() = delete;

    static void InitIUser(const std::string& user, const std::string& oseUrl, const std::string& token,
                          const std::string& deviceId);
    // Asynchronous: the key is ret.lpFunction, registered by the caller under EN_CALLBACK_GETDISKINFO.
    // -1 before the first init.
    static int GetDiskInfo(const tagGetDiskInfoParam& param, tagGetDiskInfoRet& ret, bool async, void* user);
    static int ParseGetDiskInfo(const std::string& reply, tagGetDiskInfoRet& ret);
    static int GetLoginLog(const tagGetLoginLogParam& param, tagGetLoginLogRet& ret, bool async);
    static int ParseGetLoginLog(const std::string& reply, tagGetLoginLogRet& ret);

private:
    friend struct CServerBlockProbe; // tests read the header block

    static tagServerBlock m_block;
};
