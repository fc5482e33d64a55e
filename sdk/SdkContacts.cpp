// The address-book and notification exports: the open platform's token, the user's contact groups and
// contacts (CIAdressOP), and share notices sent by the server as SMS or e-mail (CNotify). Form B: a
// callback is registered under the export's kind and the request is sent; a null callback blocks and
// fills the caller's record. The notices hand the user pointer to the request but not back.
#include "sdk/KestrelSdk.h"

#include "sdk/SdkFrame.h"

int authGetToken(const tagAuthGetTokenParam& param, tagAuthGetTokenRet& ret, void* callback, void* user)
{
    KSDK_FRAME("authGetToken");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIAdressOP::authGetToken, EN_IADRESSOP_AUTH_GETTOKEN, param, ret, callback,
                                  user);
    });
}

int groupGetList(const tagGroupGetListParam& param, tagGroupGetListRet& ret, void* callback, void* user)
{
    KSDK_FRAME("groupGetList");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIAdressOP::groupGetList, EN_IADRESSOP_GROUP_GETLIST, param, ret, callback,
                                  user);
    });
}

int itemGetList(const tagItemGetListParam& param, tagItemGetListRet& ret, void* callback, void* user)
{
    KSDK_FRAME("itemGetList");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIAdressOP::itemGetList, EN_IADRESSOP_ITEM_GETLIST, param, ret, callback,
                                  user);
    });
}

int sendNotifySMS(const tagSendNotifySMSReq& req, tagSendNotifySMSRet& ret, void* callback, void* user)
{
    KSDK_FRAME("sendNotifySMS");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CNotify::sendNotifySMS, EN_CB_NOTIFY_SEND_NOTIFY_SMS, req, ret, callback,
                                  user);
    });
}

int sendNotifyEmail(const tagSendNotifyEmailReq& req, tagSendNotifyEmailRet& ret, void* callback, void* user)
{
    KSDK_FRAME("sendNotifyEmail");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CNotify::sendNotifyEmail, EN_CB_NOTIFY_SEND_NOTIFY_EMAIL, req, ret,
                                  callback, user);
    });
}
