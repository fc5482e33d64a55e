// The share-link and share exports: the owner's links (create, change, delete, list), a visitor's view
// of a link (its files, their download addresses, saving them into one's own disk) over CIOutLink, and
// invitations to shared folders (invite, cancel, list, read, leave, answer, the folders inside) over
// CIShare. Form B: a callback is registered under the export's kind and the request is sent; a null
// callback blocks and fills the caller's record. The classes are initialised by the sign-in; before it
// they refuse with -2 and send nothing.
#include "sdk/KestrelSdk.h"

#include "sdk/SdkFrame.h"

int GetOutLink(const tagGetOutLinkParam& param, tagGetOutLinkRet& ret, void* callback, void* user)
{
    KSDK_FRAME("GetOutLink");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIOutLink::getOutLink, EN_OUTLINK_GETOUTLINK, param, ret, callback, user);
    });
}

int DelOutLink(const tagDelOutLinkParam& param, tagDelOutLinkRet& ret, void* callback)
{
    KSDK_FRAME("DelOutLink");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIOutLink::delOutLink, EN_OUTLINK_DELOUTLINK, param, ret, callback);
    });
}

int Dl2DFromOutLink(const tagDl2DFromOutLinkReq& req, tagDl2DFromOutLinkRes& ret, void* callback)
{
    KSDK_FRAME("Dl2DFromOutLink");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIOutLink::dl2DFromOutLink, EN_OUTLINK_DL2DFROMOUTLINK, req, ret,
                                  callback);
    });
}

int GetOutLinkLst(const tagGetOutLinkLstReq& req, tagGetOutLinkLstRes& ret, void* callback)
{
    KSDK_FRAME("GetOutLinkLst");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIOutLink::getOutLinkLst, EN_OUTLINK_GETOUTLINKLST, req, ret, callback);
    });
}

int GetOutLinkInfo(const tagGetOutLinkInfoReq& req, tagGetOutLinkInfoRes& ret, void* callback)
{
    KSDK_FRAME("GetOutLinkInfo");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIOutLink::getOutLinkInfo, EN_OUTLINK_GETOUTLINKINFO, req, ret, callback);
    });
}

int DlFromOutLink(const tagDlFromOutLinkReq& req, tagDlFromOutLinkRes& ret, void* callback)
{
    KSDK_FRAME("DlFromOutLink");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIOutLink::dlFromOutLink, EN_OUTLINK_DLFROMOUTLINK, req, ret, callback);
    });
}

int ModOutLink(const tagModOutLinkReq& req, tagModOutLinkRes& ret, void* callback)
{
    KSDK_FRAME("ModOutLink");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIOutLink::modOutLink, EN_OUTLINK_MODOUTLINK, req, ret, callback);
    });
}

int InviteShare(const tagInviteShareReq& req, tagInviteShareRet& ret, void* callback, void* user)
{
    KSDK_FRAME("InviteShare");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIShare::inviteShare, EN_SHARE_INVITESHARE, req, ret, callback, user);
    });
}

int CancelShare(const tagCancelShareReq& req, tagCancelShareRet& ret, void* callback, void* user)
{
    KSDK_FRAME("CancelShare");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIShare::cancelShare, EN_SHARE_CANCELSHARE, req, ret, callback, user);
    });
}

int GetShareList(const tagGetShareListReq& req, tagGetShareListRsp& ret, void* callback, void* user)
{
    KSDK_FRAME("GetShareList");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIShare::getShareList, EN_SHARE_GETSHARELIST, req, ret, callback, user);
    });
}

int GetShareInfo(const tagGetShareInfoReq& req, tagGetShareInfoRsp& ret, void* callback, void* user)
{
    KSDK_FRAME("GetShareInfo");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIShare::getShareInfo, EN_SHARE_GETSHAREINFO, req, ret, callback, user);
    });
}

int LeaveShare(const tagLeaveShareReq& req, tagLeaveShareRsp& ret, void* callback, void* user)
{
    KSDK_FRAME("LeaveShare");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIShare::leaveShare, EN_SHARE_LEAVESHARE, req, ret, callback, user);
    });
}

int ReplyShare(const tagReplyShareReq& req, tagReplyShareRsp& ret, void* callback, void* user)
{
    KSDK_FRAME("ReplyShare");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIShare::replyShare, EN_SHARE_REPLYSHARE, req, ret, callback, user);
    });
}

int GetCatalogInfos(const tagGetCatalogInfosReq& req, tagGetCatalogInfosRes& ret, void* callback, void* user)
{
    KSDK_FRAME("GetCatalogInfos");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CIShare::getCatalogInfos, EN_SHARE_GETCATALOGINFOS, req, ret, callback,
                                  user);
    });
}
