// CIBrume_user: the service-settings interface "/devapp/brume_user.IUser"; the one setting it carries
// is loginNotify (whether the user is told of sign-ins). A server-interface class in the callback
// form: a null result function makes a request blocking, otherwise the function is the asynchronous
// key (registered by the caller under EN_CALLBACK_BRUME_USER_GETSVCSETTIN / _SETSVCSETTIN).
#pragma once

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerDefine.h"

#include <string>

struct tagGetSvcSettingReq
{
    std::string account;
};

struct tagGetSvcSettingRes : tagRetHead
{
    std::string loginNotify;
};

struct tagSetSvcSettingReq
{
    std::string account;
    std::string loginNotify;
};

struct tagSetSvcSettingRes : tagRetHead
{
};

class CIBrume_user
{
public:
    CIBrume_user() = delete;

    // A non-empty sessionId adds its "x-app-sessionid: " line to the block.
    static void Init(const std::string& user, const std::string& oseUrl, const std::string& token,
                     const std::string& deviceId, const std::string& sessionId);
    // -1 before the first init.
    static int GetSvcSetting(const tagGetSvcSettingReq& req, tagGetSvcSettingRes& res,
                             void (*callback)(int, const tagGetSvcSettingRes&), void* user);
    static int ParseGetSvcSetting(const std::string& reply, tagGetSvcSettingRes& res);
    static int SetSvcSetting(const tagSetSvcSettingReq& req, tagSetSvcSettingRes& res,
                             void (*callback)(int, const tagSetSvcSettingRes&), void* user);
    static int ParseSetSvcSetting(const std::string& reply, tagSetSvcSettingRes& res);

private:
    friend struct CServerBlockProbe; // tests read the header block

    static tagServerBlock m_block;
};
