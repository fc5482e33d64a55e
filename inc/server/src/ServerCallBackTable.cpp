// The dispatch table of CServerCallBack, one row per request kind in kind order (a range row routes a
// block of kinds). A kind without a row is ignored. Add a kind: its row here, in order, with
// DispatchCommon<record, parser, flags> or a handler of its own.
#include "inc/server/src/ServerCallBackTable.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IMsg.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/IEvent.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/IShare.h"
#include "inc/server/src/IUploadAndDownload.h"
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

// Kinds 2000, 2002-2004, 2006: the file class's completion routines read the reply and call the
// function themselves; 2001's routine also takes the user pointer.
template <void (*Routine)(const std::string&, int, void*)>
void HandleContentRoutine(const tagCompletion& completion, const tagDispatchEntry&)
{
    Routine(completion.body, completion.status, completion.key);
}

void HandleUpdateContentInfo(const tagCompletion& completion, const tagDispatchEntry&)
{
    CIContent::UpdateContentInfoCallBack(completion.body, completion.status, completion.key, completion.user);
}

// Kind 2007: a fresh list of versions; the function takes (result, list, user).
void HandleFileVersions(const tagCompletion& completion, const tagDispatchEntry&)
{
    std::vector<tagGetContentInfoRet> list;
    const int result =
        completion.status != 0 ? completion.status : CIContent::ParseFileVarInfo(completion.body, list);
    if (completion.key)
        reinterpret_cast<CIContent::FileVerInfoCallback>(completion.key)(result, list, completion.user);
}

// Kind 2008: the reader takes the reply alone; the record only carries the user pointer.
int ParseMgtFileVersion(const std::string& reply, tagMgtFileVersionRet&)
{
    return CIContent::ParseMgtFileVarInfo(reply);
}

// Kind 5003: no record; the function gets the result alone.
void HandleDelCatalog(const tagCompletion& completion, const tagDispatchEntry&)
{
    const int result =
        completion.status != 0 ? completion.status : CICatalog::ParseDelCatalog(Utf8ToAnsi(completion.body));
    if (completion.key)
        reinterpret_cast<void (*)(int)>(completion.key)(result);
}

// Kinds 3000..3002: the transfer class's completion routines read the reply and call the function.
template <void (*Routine)(const std::string&, int, void*)>
void HandleTransferRoutine(const tagCompletion& completion, const tagDispatchEntry&)
{
    Routine(completion.body, completion.status, completion.key);
}

// Kinds 4001, 4003: the reader gives the result alone; the record keeps its null function slot.
template <class Record> int ParseOfflineCode(const std::string& reply, Record&)
{
    return CIUploadAndDownload::ResponseCode(reply);
}

// Kind 4002: the reader fills the record's list.
int ParseOfflineList(const std::string& reply, GETOFFLINERET& ret)
{
    return CIUploadAndDownload::ParseGetOfflineResponse(reply, ret.offLine);
}

// Kind 7001: the reader fills the record's one address.
int ParseDownloadUrl(const std::string& reply, RealUrls& urls)
{
    return CIUploadAndDownload::ParseDownloadResponse(reply, urls.String);
}

// Kinds 6012..6999: the session login's range; it ignores the numbers it does not know.
void HandleLoginRange(const tagCompletion& completion, const tagDispatchEntry&)
{
    CLogin::getLoginInstance()->HandleServerResponse(static_cast<EN_CALLBACK>(completion.kind),
                                                     completion.body, completion.status, completion.key,
                                                     completion.user, completion.statusText);
}

// Kind 7003: a raw request of the caller's own making; nothing is parsed, the function gets the
// transport status and the reply exactly as received, also after a failure.
using RawReplyFunction = void (*)(int status, const std::string& reply);
void HandleRawRequest(const tagCompletion& completion, const tagDispatchEntry& entry)
{
    if (!completion.key) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CServerCallBack::AsyncServerCallback", "%s",
                              entry.szNullFunctionLog);
        return;
    }
    reinterpret_cast<RawReplyFunction>(completion.key)(completion.status, completion.body);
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
    // Timeline events: the readers convert the reply themselves.
    {EN_CALLBACK_NEWEVENT, EN_CALLBACK_NEWEVENT, "EN_CALLBACK_NEWEVENT",
     DispatchCommon<tagNewEventRes, CIEvent::ParseNewEvent, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_GETEVENT, EN_CALLBACK_GETEVENT, "EN_CALLBACK_GETEVENT",
     DispatchCommon<tagEventRes, CIEvent::ParseGetEvents, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_UNDOEVENT, EN_CALLBACK_UNDOEVENT, "EN_CALLBACK_UNDOEVENT",
     DispatchCommon<tagundoEventRsp, CIEvent::ParseUndoEvent, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_BRUME_USER_GETSVCSETTIN, EN_CALLBACK_BRUME_USER_GETSVCSETTIN,
     "EN_CALLBACK_BRUME_USER_GETSVCSETTIN",
     DispatchCommon<tagGetSvcSettingRes, CIBrume_user::ParseGetSvcSetting, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_BRUME_USER_SETSVCSETTIN, EN_CALLBACK_BRUME_USER_SETSVCSETTIN,
     "EN_CALLBACK_BRUME_USER_SETSVCSETTIN",
     DispatchCommon<tagSetSvcSettingRes, CIBrume_user::ParseSetSvcSetting, DISPATCH_USER>, nullptr},
    {EN_CALLBACK_GETDISKINFO, EN_CALLBACK_GETDISKINFO, "EN_CALLBACK_GETDISKINFO",
     DispatchCommon<tagGetDiskInfoRet, CIUser::ParseGetDiskInfo, DISPATCH_USER | DISPATCH_FUNCTION>, nullptr},
    // Messages: the readers convert the replies they need converted; every record but the management
    // one gets its function back in lpFunction, only a message fetched by id the user pointer.
    {EN_CALLBACK_ADDUNIMSG, EN_CALLBACK_ADDUNIMSG, "EN_CALLBACK_ADDUNIMSG",
     DispatchCommon<tagAddMsgRet, CIMsg::ParseAddMsgRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_GETUNIMSG, EN_CALLBACK_GETUNIMSG, "EN_CALLBACK_GETUNIMSG",
     DispatchCommon<tagGetUniMsgRet, CIMsg::ParseGetUniMsgRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_GETUNIMSGBYID, EN_CALLBACK_GETUNIMSGBYID, "EN_CALLBACK_GETUNIMSGBYID",
     DispatchCommon<tagGetUniMsgByIDRet, CIMsg::ParseGetUniMsgByIDRet, DISPATCH_USER | DISPATCH_FUNCTION>,
     nullptr},
    {EN_CALLBACK_DELCATALOGMSG, EN_CALLBACK_DELCATALOGMSG, "EN_CALLBACK_DELCATALOGMSG",
     DispatchCommon<tagDelCatalogMsgRet, CIMsg::ParseDelCatalogMsgRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_SETMSGSTATUS, EN_CALLBACK_SETMSGSTATUS, "EN_CALLBACK_SETMSGSTATUS",
     DispatchCommon<tagSetMsgStatusRet, CIMsg::ParseSetMsgStatusRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_GETUNREADMSGSUM, EN_CALLBACK_GETUNREADMSGSUM, "EN_CALLBACK_GETUNREADMSGSUM",
     DispatchCommon<tagGetUnreadMsgSumRet, CIMsg::ParseGetUnreadMsgSumRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_SETMSGCMT, EN_CALLBACK_SETMSGCMT, "EN_CALLBACK_SETMSGCMT",
     DispatchCommon<tagSetMsgCmtRet, CIMsg::ParseSetMsgCmtRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_GETONLINEMSGFLG, EN_CALLBACK_GETONLINEMSGFLG, "EN_CALLBACK_GETONLINEMSGFLG",
     DispatchCommon<tagGetOnlineMsgFlgRet, CIMsg::ParseGetOnlinMsgFlgRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_GETMSGCONTACTS, EN_CALLBACK_GETMSGCONTACTS, "EN_CALLBACK_GETMSGCONTACTS",
     DispatchCommon<tagGetMsgContactsRet, CIMsg::ParseGetMsgContactsRet, DISPATCH_FUNCTION>,
     "lpCallback==NULL"},
    {EN_CALLBACK_SETRPT, EN_CALLBACK_SETRPT, "EN_CALLBACK_SETRPT",
     DispatchCommon<tagSetRptRet, CIMsg::ParseSetRptRet, DISPATCH_FUNCTION>, nullptr},
    {EN_CALLBACK_MVMSG, EN_CALLBACK_MVMSG, "EN_CALLBACK_MVMSG",
     DispatchCommon<tagMvMsgRet, CIMsg::ParseMvMsgRet, DISPATCH_FUNCTION>, nullptr},
    {EN_MSG_MGTMESSAGEINFO, EN_MSG_MGTMESSAGEINFO, "EN_MSG_MGTMESSAGEINFO",
     DispatchCommon<tagMgtMessageInfoRet, CIMsg::ParseMgtMessageInfo>, "lpCallback==NULL"},
    // Files: the class's completion routines, or the dispatcher itself for the versions.
    {EN_CONTENT_GET_FILE_INFO, EN_CONTENT_GET_FILE_INFO, "EN_CONTENT_GET_FILE_INFO",
     HandleContentRoutine<CIContent::GetContentInfoCallBack>, nullptr},
    {EN_CONTENT_UPDATE_FILE_INFO, EN_CONTENT_UPDATE_FILE_INFO, "EN_CONTENT_UPDATE_FILE_INFO",
     HandleUpdateContentInfo, nullptr},
    {EN_CONTENT_GET_FILE_BY_TYPE, EN_CONTENT_GET_FILE_BY_TYPE, "EN_CONTENT_GET_FILE_BY_TYPE",
     HandleContentRoutine<CIContent::getContentInfosByTypeCallBack>, nullptr},
    {EN_CONTENT_GET_FILE_BY_SUFFIX, EN_CONTENT_GET_FILE_BY_SUFFIX, "EN_CONTENT_GET_FILE_BY_SUFFIX",
     HandleContentRoutine<CIContent::getAllContentInfosBySuffixCallBack>, nullptr},
    {EN_CONTENT_GET_THUMBNAIL, EN_CONTENT_GET_THUMBNAIL, "EN_CONTENT_GET_THUMBNAIL",
     HandleContentRoutine<CIContent::getMutiCtnThbnlURLsCallBack>, nullptr},
    // The counts' reader converts the reply itself; the record carries the caller's function.
    {EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX, EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX,
     "EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX",
     DispatchCommon<tagGetCntNumGroupBySuffixRet, CIContent::ParseGetCntNumGroupBySuffixRet,
                    DISPATCH_FUNCTION>,
     nullptr},
    {EN_CONTENT_UPDATE_MULTI_FILE_INFO, EN_CONTENT_UPDATE_MULTI_FILE_INFO,
     "EN_CONTENT_UPDATE_MULTI_FILE_INFO", HandleContentRoutine<CIContent::UpdateMultiContentInfoCallback>,
     nullptr},
    {EN_CONTENT_GET_FILE_VERSION_INFO, EN_CONTENT_GET_FILE_VERSION_INFO, "EN_CONTENT_GET_FILE_VERSION_INFO",
     HandleFileVersions, nullptr},
    {EN_CONTENT_MGT_FILE_VERSION_INFO, EN_CONTENT_MGT_FILE_VERSION_INFO, "EN_CONTENT_MGT_FILE_VERSION_INFO",
     DispatchCommon<tagMgtFileVersionRet, ParseMgtFileVersion, DISPATCH_USER>, nullptr},
    // Uploads and offline tasks: the upload routines and the sync reader convert the reply themselves.
    {EN_UPLOAD_UPLOAD_FILE, EN_UPLOAD_UPLOAD_FILE, "EN_UPLOAD_UPLOAD_FILE",
     HandleTransferRoutine<CIUploadAndDownload::PcUploadFileRequestCallBack>, nullptr},
    {EN_UPLOAD_GET_TASK_INFO, EN_UPLOAD_GET_TASK_INFO, "EN_UPLOAD_GET_TASK_INFO",
     HandleTransferRoutine<CIUploadAndDownload::getUploadTaskCallback>, nullptr},
    {EN_UPLOAD_DELETE_TASK, EN_UPLOAD_DELETE_TASK, "EN_UPLOAD_DELETE_TASK",
     HandleTransferRoutine<CIUploadAndDownload::delUploadTaskCallback>, nullptr},
    {EN_UPLOAD_SYNC_FILE, EN_UPLOAD_SYNC_FILE, "EN_UPLOAD_SYNC_FILE",
     DispatchCommon<SyncFileRsp, CIUploadAndDownload::ParseSyncUploadFile>, nullptr},
    {EN_OFFLINE_ADD, EN_OFFLINE_ADD, "EN_OFFLINE_ADD",
     DispatchCommon<ADDOFFLINERET, ParseOfflineCode<ADDOFFLINERET>, DISPATCH_CONVERT>, nullptr},
    {EN_OFFLINE_GET, EN_OFFLINE_GET, "EN_OFFLINE_GET",
     DispatchCommon<GETOFFLINERET, ParseOfflineList, DISPATCH_CONVERT>, nullptr},
    {EN_OFFLINE_UPDATE, EN_OFFLINE_UPDATE, "EN_OFFLINE_UPDATE",
     DispatchCommon<UPDATEOFFLINERET, ParseOfflineCode<UPDATEOFFLINERET>, DISPATCH_CONVERT>, nullptr},
    // Folder listings: the whole tree's reader takes converted text, the others convert themselves.
    {EN_CATALOG_GETWHOLE, EN_CATALOG_GETWHOLE, "EN_CATALOG_GETWHOLE",
     DispatchCommon<tagGetWholeCatalogRet, CICatalog::ParseGetWholeCatalogRet,
                    DISPATCH_USER | DISPATCH_CONVERT>,
     nullptr},
    {EN_CATALOG_LS, EN_CATALOG_LS, "EN_CATALOG_LS",
     DispatchCommon<tagGetDiskRet, CICatalog::ParseGetDiskRet, DISPATCH_USER>, nullptr},
    // Folder changes: the multi-create and virtual-folder readers convert themselves.
    {EN_CATALOG_MKDIR, EN_CATALOG_MKDIR, "EN_CATALOG_MKDIR",
     DispatchCommon<tagCreateCatalogRet, CICatalog::ParseCreateCatalogRet, DISPATCH_CONVERT>, nullptr},
    {EN_CATALOG_REMOVE, EN_CATALOG_REMOVE, "EN_CATALOG_REMOVE", HandleDelCatalog, nullptr},
    {EN_CATALOG_COPY, EN_CATALOG_COPY, "EN_CATALOG_COPY",
     DispatchCommon<tagCopyContentCatalogRet, CICatalog::ParseCopyContentCatalogRet, DISPATCH_CONVERT>,
     nullptr},
    {EN_CATALOG_MVOE, EN_CATALOG_MVOE, "EN_CATALOG_MVOE",
     DispatchCommon<tagMoveContentCatalogRet, CICatalog::ParseMoveContentCatalogRet, DISPATCH_CONVERT>,
     nullptr},
    {EN_CATALOG_UPDATE, EN_CATALOG_UPDATE, "EN_CATALOG_UPDATE",
     DispatchCommon<tagUpdateCatalogInfoRet, CICatalog::ParseUpdateCatalogInfoRet, DISPATCH_CONVERT>,
     nullptr},
    {EN_CATALOG_QUERY, EN_CATALOG_QUERY, "EN_CATALOG_QUERY",
     DispatchCommon<tagQryCtnCtlgCountRet, CICatalog::ParseQryCtnCtlgCountRet, DISPATCH_CONVERT>, nullptr},
    {EN_CATALOG_CREATEMULTICATALOG, EN_CATALOG_CREATEMULTICATALOG, "EN_CATALOG_CREATEMULTICATALOG",
     DispatchCommon<tagCreatMultiCatalogRet, CICatalog::ParseCreatMultiCatalog, DISPATCH_FUNCTION>,
     "stCreatMultiCatalogRet.lpFunction == NULL"},
    {EN_CATALOG_SYNC_INFO, EN_CATALOG_SYNC_INFO, "EN_CATALOG_SYNC_INFO",
     DispatchCommon<tagSyncDirFileInfoRet, CICatalog::ParseSyncDirInfo, DISPATCH_USER>, nullptr},
    {EN_CATALOG_VIRDIRINFO, EN_CATALOG_VIRDIRINFO, "EN_CATALOG_VIRDIRINFO",
     DispatchCommon<MgtVirDirInfoRsp, CICatalog::ParseMgtVirDirInfo, DISPATCH_USER>, nullptr},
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
    {EN_LOGIN_NIMBRAREGISTERANDLOGIN + 1, 6999, "", HandleLoginRange, nullptr},
    // Downloads and the delta upload servlet: the readers take the reply as received.
    {EN_DOWNLOAD_GETURL, EN_DOWNLOAD_GETURL, "EN_DOWNLOAD_GETURL", DispatchCommon<RealUrls, ParseDownloadUrl>,
     nullptr},
    {EN_DOWNLOAD_DOWNLOADREQUEST, EN_DOWNLOAD_DOWNLOADREQUEST, "EN_DOWNLOAD_DOWNLOADREQUEST",
     DispatchCommon<tagDownloadRequestRet, CIUploadAndDownload::ParseDownloadRequest, DISPATCH_FUNCTION>,
     "stDownloadRequestRet.lpFunction == NULL"},
    {EN_ASYNCCLIENTHTTPSERVER, EN_ASYNCCLIENTHTTPSERVER, "EN_ASYNCCLIENTHTTPSERVER", HandleRawRequest,
     "EN_ASYNCCLIENTHTTPSERVER.lpFunction == NULL"},
    {EN_SYNC_UPLOAD_SERVLET, EN_SYNC_UPLOAD_SERVLET, "EN_SYNC_UPLOAD_SERVLET",
     DispatchCommon<SyncUploadServletRsp, CIUploadAndDownload::ParseSyncUploadResponse, DISPATCH_USER>,
     nullptr},
    // Operation log: the record carries the result function itself.
    {EN_ILOG_RECORDOPRLOGEX, EN_ILOG_RECORDOPRLOGEX, "EN_ILOG_RECORDOPRLOGEX",
     DispatchCommon<tagRecordOprLogExRet, CILog::ParseRecordOprLogExRet, DISPATCH_FUNCTION>,
     "stRecordOprLogExRet.lpFunction == NULL"},
    // Address book: the readers convert the reply themselves.
    {EN_IADRESSOP_AUTH_GETTOKEN, EN_IADRESSOP_AUTH_GETTOKEN, "EN_IADRESSOP_AUTH_GETTOKEN",
     DispatchCommon<tagAuthGetTokenRet, CIAdressOP::ParseAuthGetTokenRet, DISPATCH_USER>,
     "lpFunction == NULL"},
    {EN_IADRESSOP_GROUP_GETLIST, EN_IADRESSOP_GROUP_GETLIST, "EN_IADRESSOP_GROUP_GETLIST",
     DispatchCommon<tagGroupGetListRet, CIAdressOP::ParseGroupGetListRet, DISPATCH_USER>,
     "lpFunction == NULL"},
    {EN_IADRESSOP_ITEM_GETLIST, EN_IADRESSOP_ITEM_GETLIST, "EN_IADRESSOP_ITEM_GETLIST",
     DispatchCommon<tagItemGetListRet, CIAdressOP::ParseItemGetListRet, DISPATCH_USER>, "lpFunction == NULL"},
    {EN_CB_NOTIFY_SEND_NOTIFY_SMS, EN_CB_NOTIFY_SEND_NOTIFY_SMS, "EN_CB_NOTIFY_SEND_NOTIFY_SMS",
     DispatchCommon<tagSendNotifySMSRet, CNotify::ParseNotifySMS>, nullptr},
    {EN_CB_NOTIFY_SEND_NOTIFY_EMAIL, EN_CB_NOTIFY_SEND_NOTIFY_EMAIL, "EN_CB_NOTIFY_SEND_NOTIFY_EMAIL",
     DispatchCommon<tagSendNotifyEmailRet, CNotify::ParseNotifyEmail>, nullptr},
    // Share links and shares: every reader converts the reply itself.
    {EN_OUTLINK_GETOUTLINK, EN_OUTLINK_GETOUTLINK, "EN_OUTLINK_GETOUTLINK",
     DispatchCommon<tagGetOutLinkRet, CIOutLink::ParseGetOutLink, DISPATCH_USER>, nullptr},
    {EN_OUTLINK_DELOUTLINK, EN_OUTLINK_DELOUTLINK, "EN_OUTLINK_DELOUTLINK",
     DispatchCommon<tagDelOutLinkRet, CIOutLink::ParseDelOutLink, DISPATCH_USER>, nullptr},
    {EN_OUTLINK_GETOUTLINKLST, EN_OUTLINK_GETOUTLINKLST, "EN_OUTLINK_GETOUTLINKLST",
     DispatchCommon<tagGetOutLinkLstRes, CIOutLink::ParseGetOutLinkLst>, nullptr},
    {EN_OUTLINK_DL2DFROMOUTLINK, EN_OUTLINK_DL2DFROMOUTLINK, "EN_OUTLINK_DL2DFROMOUTLINK",
     DispatchCommon<tagDl2DFromOutLinkRes, CIOutLink::ParseDl2DFromOutLink>, nullptr},
    {EN_OUTLINK_GETOUTLINKINFO, EN_OUTLINK_GETOUTLINKINFO, "EN_OUTLINK_GETOUTLINKINFO",
     DispatchCommon<tagGetOutLinkInfoRes, CIOutLink::ParseGetOutLinkInfo>, nullptr},
    {EN_OUTLINK_DLFROMOUTLINK, EN_OUTLINK_DLFROMOUTLINK, "EN_OUTLINK_DLFROMOUTLINK",
     DispatchCommon<tagDlFromOutLinkRes, CIOutLink::ParseDlFromOutLink>, nullptr},
    {EN_OUTLINK_MODOUTLINK, EN_OUTLINK_MODOUTLINK, "EN_OUTLINK_MODOUTLINK",
     DispatchCommon<tagModOutLinkRes, CIOutLink::ParseModOutLink>, nullptr},
    {EN_SHARE_INVITESHARE, EN_SHARE_INVITESHARE, "EN_SHARE_INVITESHARE",
     DispatchCommon<tagInviteShareRet, CIShare::ParseInviteShare, DISPATCH_USER>, nullptr},
    {EN_SHARE_CANCELSHARE, EN_SHARE_CANCELSHARE, "EN_SHARE_CANCELSHARE",
     DispatchCommon<tagCancelShareRet, CIShare::ParseCancelShare, DISPATCH_USER>, nullptr},
    {EN_SHARE_GETSHARELIST, EN_SHARE_GETSHARELIST, "EN_SHARE_GETSHARELIST",
     DispatchCommon<tagGetShareListRsp, CIShare::ParseGetShareList, DISPATCH_USER>, nullptr},
    {EN_SHARE_GETSHAREINFO, EN_SHARE_GETSHAREINFO, "EN_SHARE_GETSHAREINFO",
     DispatchCommon<tagGetShareInfoRsp, CIShare::ParseGetShareInfo, DISPATCH_USER>, nullptr},
    {EN_SHARE_LEAVESHARE, EN_SHARE_LEAVESHARE, "EN_SHARE_LEAVESHARE",
     DispatchCommon<tagLeaveShareRsp, CIShare::ParseleaveShare, DISPATCH_USER>, nullptr},
    {EN_SHARE_REPLYSHARE, EN_SHARE_REPLYSHARE, "EN_SHARE_REPLYSHARE",
     DispatchCommon<tagReplyShareRsp, CIShare::ParseReplyShare, DISPATCH_USER>, nullptr},
    {EN_SHARE_GETCATALOGINFOS, EN_SHARE_GETCATALOGINFOS, "EN_SHARE_GETCATALOGINFOS",
     DispatchCommon<tagGetCatalogInfosRes, CIShare::ParseGetCatalogInfos, DISPATCH_USER>, nullptr},
    // Marketing: the readers convert the reply themselves; the advert routine takes its image folder
    // from the request's context.
    {EN_MARKET_GETPUSHMSG, EN_MARKET_GETPUSHMSG, "EN_MARKET_GETPUSHMSG",
     DispatchCommon<tagGetPushMsgRet, CIMarket::ParseGetPushMsg, DISPATCH_USER>, nullptr},
    {EN_MARKET_RPTCLICKMSG, EN_MARKET_RPTCLICKMSG, "EN_MARKET_RPTCLICKMSG",
     DispatchCommon<tagRptClickMsgRet, CIMarket::ParseRptClickMsg, DISPATCH_USER>, nullptr},
    {EN_MARKET_GETMISSONINFO, EN_MARKET_GETMISSONINFO, "EN_MARKET_GETMISSONINFO",
     DispatchCommon<tagGetMissonInfoRet, CIMarket::ParseGetMissonInfo, DISPATCH_USER>, nullptr},
    {EN_MARKET_RPTMISSON, EN_MARKET_RPTMISSON, "EN_MARKET_RPTMISSON",
     DispatchCommon<tagRptMissonRet, CIMarket::ParseRptMisson, DISPATCH_USER>, nullptr},
    {EN_MARKET_GETADVERTA, EN_MARKET_GETADVERTA, "EN_MARKET_GETADVERTA",
     [](const tagCompletion& c, const tagDispatchEntry&) {
         CIMarket::GetAdvertCallBack(c.body, c.status, c.key, c.user);
     },
     nullptr},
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
