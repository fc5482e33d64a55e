// CNotify: the notice interface "/devapp/brume_message.IMessage": asks the service to send a share
// notice (a link id and a type) by SMS to phone numbers or by e-mail to addresses. A server-interface
// class in the callback form (kinds EN_CB_NOTIFY_SEND_NOTIFY_SMS / _EMAIL); the user pointer is not
// handed back to the result function.
#pragma once

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

struct tagSendNotifySMSReq
{
    std::string account;
    int type = 0;
    std::string linkID;
    std::vector<std::string> recvMSISDN;
};

struct tagSendNotifySMSRet : tagRetHead
{
};

struct tagSendNotifyEmailReq
{
    std::string account;
    int type = 0;
    std::string linkID;
    std::vector<std::string> recvEmail;
};

struct tagSendNotifyEmailRet : tagRetHead
{
};

class CNotify
{
public:
    CNotify() = delete;

    static void Init(const std::string& user, const std::string& oseUrl, const std::string& token,
                     const std::string& deviceId);
    // -2 before the first init.
    static int sendNotifySMS(const tagSendNotifySMSReq& req, tagSendNotifySMSRet& ret,
                             void (*callback)(int, const tagSendNotifySMSRet&), void* user);
    static int ParseNotifySMS(std::string reply, tagSendNotifySMSRet& ret);
    static int sendNotifyEmail(const tagSendNotifyEmailReq& req, tagSendNotifyEmailRet& ret,
                               void (*callback)(int, const tagSendNotifyEmailRet&), void* user);
    static int ParseNotifyEmail(std::string reply, tagSendNotifyEmailRet& ret);

private:
    friend struct CServerBlockProbe; // tests read the header block

    static tagServerBlock m_block;
};
