// The dispatch table of CServerCallBack, one row per request kind in kind order (a range row routes a
// block of kinds). A kind without a row is ignored. Add a kind: its row here, in order, with
// KIND_ROW(kind, DispatchCommon<record, parser, flags>) or a handler of its own.
#include "inc/server/src/ServerCallBackTable.h"

#include "inc/CalDav/CalDav.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/IEvent.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/IMsg.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/IPublic.h"
#include "inc/server/src/IShare.h"
#include "inc/server/src/IUploadAndDownload.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Login.h"
#include "inc/server/src/Notify.h"

#include <algorithm>
#include <iterator>

namespace {

// Kind 1: no record; the sign-in reply is stored by ParseLoginRet, the function gets the result alone.
void HandleLogin(const tagCompletion& completion, const tagDispatchEntry& entry)
{
    const int result = CServerCallBack::CompletionResult(
        completion.status, entry.szName, [&] { return CAas::ParseLoginRet(completion.body); });
    if (completion.key)
        reinterpret_cast<void (*)(int)>(completion.key)(result);
}

// Kind 2: a credential sign-in reply; the raw headers carry its HTTP status, the key is derived as for
// the HTTPS form.
void HandleThirdLogin(const tagCompletion& completion, const tagDispatchEntry& entry)
{
    ThirdPartyAasLoginRsp record;
    record.pUser = completion.user;
    const int result = CServerCallBack::CompletionResult(completion.status, entry.szName, [&] {
        return CAas::ParseThirdLogin(completion.body, completion.statusText, record, true, "");
    });
    if (completion.key)
        reinterpret_cast<ThirdLoginCallback>(completion.key)(result, record);
}

// Kind 4: the function takes the record as modifiable.
void HandleAuthTokenRefresh(const tagCompletion& completion, const tagDispatchEntry& entry)
{
    tagAuthTokenRefreshRet record;
    const int result = CServerCallBack::CompletionResult(completion.status, entry.szName, [&] {
        return CAas::ParseAuthTokenRefresh(completion.body, record);
    });
    if (completion.key)
        reinterpret_cast<void (*)(int, tagAuthTokenRefreshRet&)>(completion.key)(result, record);
}

// Kinds 2000, 2002-2004, 2006 and 3000..3002: the file and transfer classes' completion routines read
// the reply and call the function themselves; 2001's routine also takes the user pointer.
template <void (*Routine)(const std::string&, int, void*)>
void HandleRoutine(const tagCompletion& completion, const tagDispatchEntry&)
{
    Routine(completion.body, completion.status, completion.key);
}

void HandleUpdateContentInfo(const tagCompletion& completion, const tagDispatchEntry&)
{
    CIContent::UpdateContentInfoCallBack(completion.body, completion.status, completion.key, completion.user);
}

// Kind 2007: a fresh list of versions; the function takes (result, list, user).
void HandleFileVersions(const tagCompletion& completion, const tagDispatchEntry& entry)
{
    std::vector<tagGetContentInfoRet> list;
    const int result = CServerCallBack::CompletionResult(
        completion.status, entry.szName, [&] { return CIContent::ParseFileVarInfo(completion.body, list); });
    if (completion.key)
        reinterpret_cast<CIContent::FileVerInfoCallback>(completion.key)(result, list, completion.user);
}

// Kind 2008: the reader takes the reply alone; the record only carries the user pointer.
int ParseMgtFileVersion(const std::string& reply, tagMgtFileVersionRet&)
{
    return CIContent::ParseMgtFileVarInfo(reply);
}

// Kind 5003: no record; the function gets the result alone.
void HandleDelCatalog(const tagCompletion& completion, const tagDispatchEntry& entry)
{
    const int result = CServerCallBack::CompletionResult(completion.status, entry.szName, [&] {
        return CICatalog::ParseDelCatalog(Utf8ToAnsi(completion.body));
    });
    if (completion.key)
        reinterpret_cast<void (*)(int)>(completion.key)(result);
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

// Kinds 6000..6999: the session login parses and calls the caller's function itself; it ignores the
// numbers above 6011, which it does not know.
void HandleLoginKinds(const tagCompletion& completion, const tagDispatchEntry&)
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

// A row of one kind, named as the kind is spelled; the second form has the ERROR line for a null key.
// clang-format off
#define KIND_ROW(kind, ...) {kind, kind, #kind, __VA_ARGS__, nullptr}
#define KIND_ROW_LOGGED(kind, nullLog, ...) {kind, kind, #kind, __VA_ARGS__, nullLog}
// clang-format on

template <EN_CALLBACK Kind> constexpr tagDispatchEntry LoginRow()
{
    return {Kind, Kind, "", HandleLoginKinds, nullptr};
}

constexpr tagDispatchEntry T_DISPATCH[] = {
    KIND_ROW(EN_CALLBACK_LOGIN, HandleLogin),
    KIND_ROW(EN_CALLBACK_THIRD_LOGIN, HandleThirdLogin),
    KIND_ROW(EN_CALLBACK_THIRD_LOGOUT,
             DispatchCommon<ThirdPartyAasLogoutRsp, CAas::ParseThirdLogout, DISPATCH_CONVERT>),
    KIND_ROW(EN_CALLBACK_AUTH_TOKEN_REFRESH, HandleAuthTokenRefresh),
    KIND_ROW(EN_CALLBACK_GETAASVERIFYCODE,
             DispatchCommon<tagGetVerifyCodeRet, CAas::ParseGetAasVerifyCode, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_CHECKCLIENTVERSION,
             DispatchCommon<tagCheckVersionRet, CAas::ParseCheckClientVersion, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_PASSSCRIP, DispatchCommon<tagThirPassScripRet, CAas::ParsePassScrip, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_SECRETKEY, DispatchCommon<tagGetSecretKeyRet, CAas::ParseSecretKey, DISPATCH_USER>),
    // Timeline events: the readers convert the reply themselves.
    KIND_ROW(EN_CALLBACK_NEWEVENT, DispatchCommon<tagNewEventRes, CIEvent::ParseNewEvent, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_GETEVENT, DispatchCommon<tagEventRes, CIEvent::ParseGetEvents, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_UNDOEVENT, DispatchCommon<tagundoEventRsp, CIEvent::ParseUndoEvent, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_BRUME_USER_GETSVCSETTIN,
             DispatchCommon<tagGetSvcSettingRes, CIBrume_user::ParseGetSvcSetting, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_BRUME_USER_SETSVCSETTIN,
             DispatchCommon<tagSetSvcSettingRes, CIBrume_user::ParseSetSvcSetting, DISPATCH_USER>),
    KIND_ROW(EN_CALLBACK_GETDISKINFO,
             DispatchCommon<tagGetDiskInfoRet, CIUser::ParseGetDiskInfo, DISPATCH_USER | DISPATCH_FUNCTION>),
    // Messages: the readers convert the replies they need converted; every record but the management
    // one gets its function back in lpFunction, only a message fetched by id the user pointer.
    KIND_ROW(EN_CALLBACK_ADDUNIMSG, DispatchCommon<tagAddMsgRet, CIMsg::ParseAddMsgRet, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_GETUNIMSG,
             DispatchCommon<tagGetUniMsgRet, CIMsg::ParseGetUniMsgRet, DISPATCH_FUNCTION>),
    KIND_ROW(
        EN_CALLBACK_GETUNIMSGBYID,
        DispatchCommon<tagGetUniMsgByIDRet, CIMsg::ParseGetUniMsgByIDRet, DISPATCH_USER | DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_DELCATALOGMSG,
             DispatchCommon<tagDelCatalogMsgRet, CIMsg::ParseDelCatalogMsgRet, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_SETMSGSTATUS,
             DispatchCommon<tagSetMsgStatusRet, CIMsg::ParseSetMsgStatusRet, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_GETUNREADMSGSUM,
             DispatchCommon<tagGetUnreadMsgSumRet, CIMsg::ParseGetUnreadMsgSumRet, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_SETMSGCMT,
             DispatchCommon<tagSetMsgCmtRet, CIMsg::ParseSetMsgCmtRet, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_GETONLINEMSGFLG,
             DispatchCommon<tagGetOnlineMsgFlgRet, CIMsg::ParseGetOnlinMsgFlgRet, DISPATCH_FUNCTION>),
    KIND_ROW_LOGGED(EN_CALLBACK_GETMSGCONTACTS, "lpCallback==NULL",
                    DispatchCommon<tagGetMsgContactsRet, CIMsg::ParseGetMsgContactsRet, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_SETRPT, DispatchCommon<tagSetRptRet, CIMsg::ParseSetRptRet, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CALLBACK_MVMSG, DispatchCommon<tagMvMsgRet, CIMsg::ParseMvMsgRet, DISPATCH_FUNCTION>),
    KIND_ROW_LOGGED(EN_MSG_MGTMESSAGEINFO, "lpCallback==NULL",
                    DispatchCommon<tagMgtMessageInfoRet, CIMsg::ParseMgtMessageInfo>),
    // Files: the class's completion routines, or the dispatcher itself for the versions.
    KIND_ROW(EN_CONTENT_GET_FILE_INFO, HandleRoutine<CIContent::GetContentInfoCallBack>),
    KIND_ROW(EN_CONTENT_UPDATE_FILE_INFO, HandleUpdateContentInfo),
    KIND_ROW(EN_CONTENT_GET_FILE_BY_TYPE, HandleRoutine<CIContent::getContentInfosByTypeCallBack>),
    KIND_ROW(EN_CONTENT_GET_FILE_BY_SUFFIX, HandleRoutine<CIContent::getAllContentInfosBySuffixCallBack>),
    KIND_ROW(EN_CONTENT_GET_THUMBNAIL, HandleRoutine<CIContent::getMutiCtnThbnlURLsCallBack>),
    // The counts' reader converts the reply itself; the record carries the caller's function.
    KIND_ROW(EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX,
             DispatchCommon<tagGetCntNumGroupBySuffixRet, CIContent::ParseGetCntNumGroupBySuffixRet,
                            DISPATCH_FUNCTION>),
    KIND_ROW(EN_CONTENT_UPDATE_MULTI_FILE_INFO, HandleRoutine<CIContent::UpdateMultiContentInfoCallback>),
    KIND_ROW(EN_CONTENT_GET_FILE_VERSION_INFO, HandleFileVersions),
    KIND_ROW(EN_CONTENT_MGT_FILE_VERSION_INFO,
             DispatchCommon<tagMgtFileVersionRet, ParseMgtFileVersion, DISPATCH_USER>),
    // Uploads and offline tasks: the upload routines and the sync reader convert the reply themselves.
    KIND_ROW(EN_UPLOAD_UPLOAD_FILE, HandleRoutine<CIUploadAndDownload::PcUploadFileRequestCallBack>),
    KIND_ROW(EN_UPLOAD_GET_TASK_INFO, HandleRoutine<CIUploadAndDownload::getUploadTaskCallback>),
    KIND_ROW(EN_UPLOAD_DELETE_TASK, HandleRoutine<CIUploadAndDownload::delUploadTaskCallback>),
    KIND_ROW(EN_UPLOAD_SYNC_FILE, DispatchCommon<SyncFileRsp, CIUploadAndDownload::ParseSyncUploadFile>),
    KIND_ROW(EN_OFFLINE_ADD,
             DispatchCommon<ADDOFFLINERET, ParseOfflineCode<ADDOFFLINERET>, DISPATCH_CONVERT>),
    KIND_ROW(EN_OFFLINE_GET, DispatchCommon<GETOFFLINERET, ParseOfflineList, DISPATCH_CONVERT>),
    KIND_ROW(EN_OFFLINE_UPDATE,
             DispatchCommon<UPDATEOFFLINERET, ParseOfflineCode<UPDATEOFFLINERET>, DISPATCH_CONVERT>),
    // Folder listings: the whole tree's reader takes converted text, the others convert themselves.
    KIND_ROW(EN_CATALOG_GETWHOLE, DispatchCommon<tagGetWholeCatalogRet, CICatalog::ParseGetWholeCatalogRet,
                                                 DISPATCH_USER | DISPATCH_CONVERT>),
    KIND_ROW(EN_CATALOG_LS, DispatchCommon<tagGetDiskRet, CICatalog::ParseGetDiskRet, DISPATCH_USER>),
    // Folder changes: the multi-create and virtual-folder readers convert themselves.
    KIND_ROW(EN_CATALOG_MKDIR,
             DispatchCommon<tagCreateCatalogRet, CICatalog::ParseCreateCatalogRet, DISPATCH_CONVERT>),
    KIND_ROW(EN_CATALOG_REMOVE, HandleDelCatalog),
    KIND_ROW(
        EN_CATALOG_COPY,
        DispatchCommon<tagCopyContentCatalogRet, CICatalog::ParseCopyContentCatalogRet, DISPATCH_CONVERT>),
    KIND_ROW(
        EN_CATALOG_MVOE,
        DispatchCommon<tagMoveContentCatalogRet, CICatalog::ParseMoveContentCatalogRet, DISPATCH_CONVERT>),
    KIND_ROW(EN_CATALOG_UPDATE,
             DispatchCommon<tagUpdateCatalogInfoRet, CICatalog::ParseUpdateCatalogInfoRet, DISPATCH_CONVERT>),
    KIND_ROW(EN_CATALOG_QUERY,
             DispatchCommon<tagQryCtnCtlgCountRet, CICatalog::ParseQryCtnCtlgCountRet, DISPATCH_CONVERT>),
    KIND_ROW_LOGGED(
        EN_CATALOG_CREATEMULTICATALOG, "stCreatMultiCatalogRet.lpFunction == NULL",
        DispatchCommon<tagCreatMultiCatalogRet, CICatalog::ParseCreatMultiCatalog, DISPATCH_FUNCTION>),
    KIND_ROW(EN_CATALOG_SYNC_INFO,
             DispatchCommon<tagSyncDirFileInfoRet, CICatalog::ParseSyncDirInfo, DISPATCH_USER>),
    KIND_ROW(EN_CATALOG_VIRDIRINFO,
             DispatchCommon<MgtVirDirInfoRsp, CICatalog::ParseMgtVirDirInfo, DISPATCH_USER>),
    KIND_ROW(EN_CATALOG_GETRECURSIVEDISK,
             DispatchCommon<tagGetRecursiveDiskRet, CICatalog::ParseGetRecursiveDiskRet, DISPATCH_USER>),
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
    {EN_LOGIN_NIMBRAREGISTERANDLOGIN + 1, 6999, "", HandleLoginKinds, nullptr},
    // Downloads and the delta upload servlet: the readers take the reply as received.
    KIND_ROW(EN_DOWNLOAD_GETURL, DispatchCommon<RealUrls, ParseDownloadUrl>),
    KIND_ROW_LOGGED(
        EN_DOWNLOAD_DOWNLOADREQUEST, "stDownloadRequestRet.lpFunction == NULL",
        DispatchCommon<tagDownloadRequestRet, CIUploadAndDownload::ParseDownloadRequest, DISPATCH_FUNCTION>),
    KIND_ROW_LOGGED(EN_ASYNCCLIENTHTTPSERVER, "EN_ASYNCCLIENTHTTPSERVER.lpFunction == NULL",
                    HandleRawRequest),
    KIND_ROW(
        EN_SYNC_UPLOAD_SERVLET,
        DispatchCommon<SyncUploadServletRsp, CIUploadAndDownload::ParseSyncUploadResponse, DISPATCH_USER>),
    // Operation log: the record carries the result function itself.
    KIND_ROW_LOGGED(EN_ILOG_RECORDOPRLOGEX, "stRecordOprLogExRet.lpFunction == NULL",
                    DispatchCommon<tagRecordOprLogExRet, CILog::ParseRecordOprLogExRet, DISPATCH_FUNCTION>),
    // Address book: the readers convert the reply themselves.
    KIND_ROW_LOGGED(EN_IADRESSOP_AUTH_GETTOKEN, "lpFunction == NULL",
                    DispatchCommon<tagAuthGetTokenRet, CIAdressOP::ParseAuthGetTokenRet, DISPATCH_USER>),
    KIND_ROW_LOGGED(EN_IADRESSOP_GROUP_GETLIST, "lpFunction == NULL",
                    DispatchCommon<tagGroupGetListRet, CIAdressOP::ParseGroupGetListRet, DISPATCH_USER>),
    KIND_ROW_LOGGED(EN_IADRESSOP_ITEM_GETLIST, "lpFunction == NULL",
                    DispatchCommon<tagItemGetListRet, CIAdressOP::ParseItemGetListRet, DISPATCH_USER>),
    KIND_ROW(EN_CB_NOTIFY_SEND_NOTIFY_SMS, DispatchCommon<tagSendNotifySMSRet, CNotify::ParseNotifySMS>),
    KIND_ROW(EN_CB_NOTIFY_SEND_NOTIFY_EMAIL,
             DispatchCommon<tagSendNotifyEmailRet, CNotify::ParseNotifyEmail>),
    // Share links and shares: every reader converts the reply itself.
    KIND_ROW(EN_OUTLINK_GETOUTLINK,
             DispatchCommon<tagGetOutLinkRet, CIOutLink::ParseGetOutLink, DISPATCH_USER>),
    KIND_ROW(EN_OUTLINK_DELOUTLINK,
             DispatchCommon<tagDelOutLinkRet, CIOutLink::ParseDelOutLink, DISPATCH_USER>),
    KIND_ROW(EN_OUTLINK_GETOUTLINKLST, DispatchCommon<tagGetOutLinkLstRes, CIOutLink::ParseGetOutLinkLst>),
    KIND_ROW(EN_OUTLINK_DL2DFROMOUTLINK,
             DispatchCommon<tagDl2DFromOutLinkRes, CIOutLink::ParseDl2DFromOutLink>),
    KIND_ROW(EN_OUTLINK_GETOUTLINKINFO, DispatchCommon<tagGetOutLinkInfoRes, CIOutLink::ParseGetOutLinkInfo>),
    KIND_ROW(EN_OUTLINK_DLFROMOUTLINK, DispatchCommon<tagDlFromOutLinkRes, CIOutLink::ParseDlFromOutLink>),
    KIND_ROW(EN_OUTLINK_MODOUTLINK, DispatchCommon<tagModOutLinkRes, CIOutLink::ParseModOutLink>),
    KIND_ROW(EN_SHARE_INVITESHARE,
             DispatchCommon<tagInviteShareRet, CIShare::ParseInviteShare, DISPATCH_USER>),
    KIND_ROW(EN_SHARE_CANCELSHARE,
             DispatchCommon<tagCancelShareRet, CIShare::ParseCancelShare, DISPATCH_USER>),
    KIND_ROW(EN_SHARE_GETSHARELIST,
             DispatchCommon<tagGetShareListRsp, CIShare::ParseGetShareList, DISPATCH_USER>),
    KIND_ROW(EN_SHARE_GETSHAREINFO,
             DispatchCommon<tagGetShareInfoRsp, CIShare::ParseGetShareInfo, DISPATCH_USER>),
    KIND_ROW(EN_SHARE_LEAVESHARE, DispatchCommon<tagLeaveShareRsp, CIShare::ParseleaveShare, DISPATCH_USER>),
    KIND_ROW(EN_SHARE_REPLYSHARE, DispatchCommon<tagReplyShareRsp, CIShare::ParseReplyShare, DISPATCH_USER>),
    KIND_ROW(EN_SHARE_GETCATALOGINFOS,
             DispatchCommon<tagGetCatalogInfosRes, CIShare::ParseGetCatalogInfos, DISPATCH_USER>),
    // Calendar: the parse twins read the status of the reply head first and convert the body themselves.
    KIND_ROW(EN_CALDAV_DETECT_OPTIONS_AND_DAV,
             DispatchCommon<tagDetectOptionsAndDAVRet, CCalDav::ParseDetectOptionsAndDAV,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_DETECT_RESOURCETYPE_SUPPORTED,
             DispatchCommon<tagDetectResourcetypeSupportedRet, CCalDav::ParseDetectResourcetypeSupported,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_DETECT_HOMESET_INBOX_OUTBOX,
             DispatchCommon<tagDetectHomeSetInBoxOutBoxRet, CCalDav::ParseDetectHomeSetInBoxOutBox,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_CREATE_NEW_CALENDAR_EVENT,
             DispatchCommon<tagCreateNewCalendarEventRet, CCalDav::ParseCreateNewCalendarEvent,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_UPDATE_CALENDAR_EVENT,
             DispatchCommon<tagUpdateCalendarEventRet, CCalDav::ParseUpdateCalendarEvent,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_DELETE_CALENDAR_EVENT,
             DispatchCommon<tagDeleteCalendarEventRet, CCalDav::ParseDeleteCalendarEvent,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_PUSH_NOTIFICATION,
             DispatchCommon<tagPushNotificationRet, CCalDav::ParsePushNotification,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_REMIND_NOTIFICATION,
             DispatchCommon<tagRemindNotificationRet, CCalDav::ParseRemindNotification,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_INCREMENTAL_SYNC_REQUEST,
             DispatchCommon<tagIncrementalSyncRequestRet, CCalDav::ParseIncrementalSyncRequest,
                            DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(EN_CALDAV_MULTIGET_QUERY,
             DispatchCommon<tagMultigetQueryRet, CCalDav::ParseMultigetQuery, DISPATCH_USER | DISPATCH_HEAD>),
    KIND_ROW(
        EN_CALDAV_CONDITION_QUERY,
        DispatchCommon<tagConditionQueryRet, CCalDav::ParseConditionQuery, DISPATCH_USER | DISPATCH_HEAD>),
    // Common configuration: the reader converts the reply itself.
    KIND_ROW(EN_PUBLIC_GETCOMMCONFIG,
             DispatchCommon<tagConfigInfoRet, CIPublic::ParseGetCommConfig, DISPATCH_USER>),
    // Marketing: the readers convert the reply themselves; the advert routine takes its image folder
    // from the request's context.
    KIND_ROW(EN_MARKET_GETPUSHMSG,
             DispatchCommon<tagGetPushMsgRet, CIMarket::ParseGetPushMsg, DISPATCH_USER>),
    KIND_ROW(EN_MARKET_RPTCLICKMSG,
             DispatchCommon<tagRptClickMsgRet, CIMarket::ParseRptClickMsg, DISPATCH_USER>),
    KIND_ROW(EN_MARKET_GETMISSONINFO,
             DispatchCommon<tagGetMissonInfoRet, CIMarket::ParseGetMissonInfo, DISPATCH_USER>),
    KIND_ROW(EN_MARKET_RPTMISSON, DispatchCommon<tagRptMissonRet, CIMarket::ParseRptMisson, DISPATCH_USER>),
    KIND_ROW(EN_MARKET_GETADVERTA,
             [](const tagCompletion& c, const tagDispatchEntry&) {
                 CIMarket::GetAdvertCallBack(c.body, c.status, c.key, c.user);
             }),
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
