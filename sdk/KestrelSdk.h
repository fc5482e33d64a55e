// KestrelSdk: the flat API through which the engine, the GUI, the virtual drive and the other
// deliverables reach the service library. Every export is a plain function with an undecorated name
// around one call of a service-library class; the records it takes and gives are the service
// library's, passed through unchanged. This header declares every export; libKestrelSdk.so exports
// exactly the names declared with KESTRELSDK_API here (sdk/CMakeLists.txt derives its version script
// from this file).
//
// Results: 0 success, -1 when the call did not complete (also after a caught exception), otherwise
// the service library's or the server's code. An asynchronous export's result only says whether the
// request was sent; the outcome reaches the callback on a transport thread, as callback(result,
// record), with a record that lives only during the call. Callbacks travel as untyped pointers; one
// callback function serves one request kind for the life of the process (the first kind it was
// registered under), so a caller uses a distinct function per kind.
#pragma once

#include "inc/http/HttpX.h"
#include "inc/http/TaskInfo.h"
#include "inc/server/src/AasRecords.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/IUploadAndDownload.h"
#include "inc/server/src/LoginRecords.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

#define KESTRELSDK_API __attribute__((visibility("default")))

// Exports whose names the C library defines too (mkdir): the library exports them only under its own
// version node, as a version no unversioned reference binds to, so that no call of the C library's
// function anywhere in the process ever reaches them. Callers call them through the C++ overload
// below the block, which references the versioned symbol.
#define KESTRELSDK_VERSIONED(name) __asm__(".symver KestrelSdk_" #name ", " #name "@KESTRELSDK_1.0")

// The records of the operation-log, sharing, configuration, marketing and calendar exports below.
#include "inc/CalDav/CalDavRecords.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/IPublic.h"
#include "inc/server/src/IShare.h"
#include "inc/server/src/Notify.h"

extern "C" {

// ---- lifecycle, proxy, callbacks, tokens ----

// Reads sdkconfig.ini from configDir (null: the folder set before, else the program's), opens
// logDir/SDK.log and prepares the session for the login type (0: hand-over; anything else only the
// safe-box address, the authentication URLs stay unset). False for a null logDir.
KESTRELSDK_API bool init(const char* logDir, unsigned loginType, const char* configDir, int channelKind);
KESTRELSDK_API void InitHttpX(const std::string& proxyIP, const std::string& proxyPort,
                              const std::string& proxyUserName, const std::string& proxyPassword,
                              unsigned accessType);
KESTRELSDK_API bool GetIEProxy(std::string& host, std::string& port);
// Registers callback under kind (a null callback is not registered).
KESTRELSDK_API void AddCallBack(void* callback, EN_CALLBACK kind);
KESTRELSDK_API int setProperties();
// -1 and nothing changed when user or token is empty.
KESTRELSDK_API int SetTokenInfo(const std::string& user, const std::string& token,
                                const std::string& deviceId);
KESTRELSDK_API int SetTokenInfoEx(const tagSetTokenInfoExParam& param);

// ---- files (CIContent) ----

KESTRELSDK_API int getFile(const tagGetContentInfoParam& param, void* callback);
KESTRELSDK_API int SyncGetFile(const tagGetContentInfoParam& param, tagGetContentInfoRet& ret);
KESTRELSDK_API int updateFile(const tagUpdateContentInfoParam& param, void* callback, void* user);
KESTRELSDK_API int SyncUpdateFile(const tagUpdateContentInfoParam& param, tagUpdateContentInfoRet& ret);
KESTRELSDK_API int updateMultiFile(const tagUpdateMultiContentInfoParam& param, void* callback);
KESTRELSDK_API int getThumbnails(const tagGetMutiCtnThbnlURLsParam& param, void* callback);
KESTRELSDK_API int getFilesByType(const tagGetContentInfosByTypeParam& param, void* callback);
KESTRELSDK_API int getFilesBySuffix(const tagGetAllContentInfosBySuffixParam& param, void* callback);
KESTRELSDK_API int GetCntNumGroupBySuffix(const tagGetCntNumGroupBySuffixParam& param, void* callback);

// ---- folders (CICatalog) ----

KESTRELSDK_API int getWholeCatalog(const tagGetWholeCatalogParam& param, void* callback, void* user);
KESTRELSDK_API int ls(const tagGetDiskParam& param, void* callback, void* user);
KESTRELSDK_API int SyncLs(const tagGetDiskParam& param, tagGetDiskRet& ret);
// The whole folder in pages of 200 (param's startNumber and endNumber are written), system folders
// first and the hidden ones left out of ret.catalogList; the result of the last page.
KESTRELSDK_API int SyncLsAll(tagGetDiskParam& param, tagGetDiskRet& ret);
KESTRELSDK_API int SyncGetRecursiveDisk(const tagGetRecursiveDiskParam& param, tagGetRecursiveDiskRet& ret);
KESTRELSDK_API int AsyncGetRecursiveDisk(const tagGetRecursiveDiskParam& param, void* callback, void* user);
KESTRELSDK_API int KestrelSdk_mkdir(const tagCreateCatalogParam& param, void* callback);
KESTRELSDK_VERSIONED(mkdir);
KESTRELSDK_API int SyncMkdir(const tagCreateCatalogParam& param, tagCreateCatalogRet& ret);
KESTRELSDK_API int Remove(const DELCATALOGPARA& param, void* callback);
KESTRELSDK_API int SyncRemove(const DELCATALOGPARA& param);
KESTRELSDK_API int copy(const tagCopyContentCatalogParam& param, void* callback);
KESTRELSDK_API int SyncCopy(const tagCopyContentCatalogParam& param, tagCopyContentCatalogRet& ret);
KESTRELSDK_API int move(const tagMoveContentCatalogParam& param, void* callback);
KESTRELSDK_API int SyncMove(const tagMoveContentCatalogParam& param, tagMoveContentCatalogRet& ret);
KESTRELSDK_API int updateCatalogInfo(const tagUpdateCatalogInfoParam& param, void* callback);
KESTRELSDK_API int SyncUpdateCatalogInfo(const tagUpdateCatalogInfoParam& param,
                                         tagUpdateCatalogInfoRet& ret);
KESTRELSDK_API int creatMultiCatalog(const tagCreatMultiCatalogParam& param, void* callback);
KESTRELSDK_API int QryCtnCtlgCount(const tagQryCtnCtlgCountParam& param, void* callback);

// ---- file digest, uploads ----

// out (at least 33 bytes) receives the file's MD5 in upper-case hex, or "" when the file cannot be read.
KESTRELSDK_API void Md5CalFile(const char* path, char* out);
KESTRELSDK_API int uploadFileRequest(const tagPcUploadFileRequestParam& param, void* callback);
KESTRELSDK_API int SyncUploadFileRequest(const tagPcUploadFileRequestParam& param,
                                         tagPcUploadFileRequestRet& ret);
KESTRELSDK_API void makeUploadFileHttpHeader(const tagMakeUploadFileHttpHeaderParam& param,
                                             tagMakeUploadFileHttpHeaderRet& ret);
// Transfers of a task the caller owns and waits on (its event); the result says whether it started.
KESTRELSDK_API int uploadFile(tagTaskInfo* task);
KESTRELSDK_API int uploadFilePartially(tagTaskInfo* task);
KESTRELSDK_API int getUploadTask(const char* account, void* callback);
// A null callback blocks and fills tasks.
KESTRELSDK_API int getUploadTaskInfoN(const tagSyncUploadTaskInfoPara& param,
                                      std::vector<tagUploadTaskInfo>& tasks, void* callback);
KESTRELSDK_API int delUploadTask(const char* account, const char* taskID, const char* fileName,
                                 const char* path, void* callback);
KESTRELSDK_API int SyncDelUploadTask(const char* account, const char* taskID, const char* fileName,
                                     const char* path);

// ---- downloads, offline tasks, raw requests, log upload and feedback ----

KESTRELSDK_API void makeDownloadFileHttpHeader(const tagMakeDownloadFileHttpHeaderParam& param,
                                               tagMakeDownloadFileHttpHeaderRet& ret);
KESTRELSDK_API int downloadFile(tagTaskInfo* task);
// The first step, then the transfer into task; the outcome is in the task (status word, event).
KESTRELSDK_API int pcDownloadFileRequest(const DOWNLOADPARA& param, tagTaskInfo* task);
KESTRELSDK_API int getDownLoadUrl(const DOWNLOADPARA& param, void* callback);
// Downloads into localPath; callback(0 or -1, tagDownloadFileExRet) from a watcher thread.
KESTRELSDK_API int downloadFileEx(const char* account, const char* contentID, const char* fileVersion,
                                  const char* localPath, void* callback);
KESTRELSDK_API int downloadRequest(const tagDownloadRequestParam& param, void* callback);
KESTRELSDK_API int addOffLineTask(const ADDOFFLINEPARA& param, void* callback);
KESTRELSDK_API int getOffLineTask(const GETOFFLINEPARA& param, void* callback);
KESTRELSDK_API int updateOffLineTask(const UPDATEOFFLINEPARA& param, void* callback);
KESTRELSDK_API int ConnectUrlReturn(const tagConnectUrlReturnParam& param, tagConnectUrlReturnRet& ret,
                                    void* callback);
// Sends a copy of param whose completion is the dispatcher's: callback(transport status, reply body).
KESTRELSDK_API int AsyncClientHTTPServer(const tagAsyncClientHTTPServerParam& param, void* callback);
// An empty token in param is filled with the session's, in the caller's record.
KESTRELSDK_API int syncUploadLogFileRequest(tagUploadLogRequestParam& param, tagUploadLogRequestRet& ret);
KESTRELSDK_API int syncFeedback(tagFeedbackParam& param);

// ---- safe box, operation log, file versions, virtual folders, sync-disk transfers ----

// The safe box: each call runs on a thread of its own, which calls callback(result, int& state) there
// (state: the status the server reported; for the sign-in the failed password checks in its upper 16
// bits). 0 once the thread runs; -1 when no thread could be started (callback never called).
KESTRELSDK_API int LoginSafeBox(const char* password, void* callback);
KESTRELSDK_API int LogoutSafeBox(void* callback);
KESTRELSDK_API int SetSafeBoxPassword(const char* password, void* callback);
KESTRELSDK_API int GetSafeBoxPassword(void* callback);
KESTRELSDK_API int GetSafeBoxLoginStatus(void* callback);
// Sends the records; callback(result, tagRecordOprLogExRet).
KESTRELSDK_API int RecordOprLogEx(const tagRecordOprLogExParam& param, void* callback);
// Appends the record (its times stamped) to the local behaviour log, which is sent on in batches once it
// has grown; flag has no effect. 0, or -1 when the log cannot be opened.
KESTRELSDK_API int RecordOprLogExAndXML(tagUserBehaviorLog& record, bool flag);
// A file's versions; callback(result, list of tagGetContentInfoRet, user).
KESTRELSDK_API int GetFileVerInfo(const tagGetContentInfoParam& param, void* callback, void* user);
// callback(result, MgtVirDirInfoRsp) with user in pUser; the blocking form fills rsp.
KESTRELSDK_API int MgtVirDirInfo(MgtVirDirInfoReq req, void* callback, void* user);
KESTRELSDK_API int SyncMgtVirDirInfo(const MgtVirDirInfoReq& req, MgtVirDirInfoRsp& rsp);
// Restores or deletes versions; callback(result, tagMgtFileVersionRet), a record without data.
KESTRELSDK_API int MgtFileVersionInfo(const tagMgtFileVersionParam& param, void* callback, void* user);
// The folders' changes since the sync token, asked with the current session (its app session id too);
// callback(result, tagSyncDirFileInfoRet).
KESTRELSDK_API int SyncDirFileInfo(const tagSyncDirFileInfoParam& param, void* callback, void* user);
// The sync disk's transfers, blocking: callback(result, record with user in pUser) runs on the caller's
// thread before the export returns, when a reply came. A null callback is refused with -1 and nothing
// is sent.
KESTRELSDK_API int SyncUploadFile(const SyncUploadFileParam& param, void* callback, void* user);
KESTRELSDK_API int SyncDownloadFile(const SyncDownloadFilePara& param, void* callback, void* user);
KESTRELSDK_API int SyncUploadServlet(const SyncUploadServletPara& param, void* callback, void* user);
KESTRELSDK_API int SyncDownloadServlet(const SyncDownloadServletPara& param, void* callback, void* user);

// ---- address book, notifications, share links, shares ----
//
// A null callback blocks and fills ret; otherwise the request is sent, ret stays as it was, and the
// callback later gets a record of its own (its pUser holds user, except for the notifications).

KESTRELSDK_API int authGetToken(const tagAuthGetTokenParam& param, tagAuthGetTokenRet& ret, void* callback,
                                void* user);
KESTRELSDK_API int groupGetList(const tagGroupGetListParam& param, tagGroupGetListRet& ret, void* callback,
                                void* user);
KESTRELSDK_API int itemGetList(const tagItemGetListParam& param, tagItemGetListRet& ret, void* callback,
                               void* user);
KESTRELSDK_API int sendNotifySMS(const tagSendNotifySMSReq& req, tagSendNotifySMSRet& ret, void* callback,
                                 void* user);
KESTRELSDK_API int sendNotifyEmail(const tagSendNotifyEmailReq& req, tagSendNotifyEmailRet& ret,
                                   void* callback, void* user);
KESTRELSDK_API int GetOutLink(const tagGetOutLinkParam& param, tagGetOutLinkRet& ret, void* callback,
                              void* user);
KESTRELSDK_API int DelOutLink(const tagDelOutLinkParam& param, tagDelOutLinkRet& ret, void* callback);
KESTRELSDK_API int Dl2DFromOutLink(const tagDl2DFromOutLinkReq& req, tagDl2DFromOutLinkRes& ret,
                                   void* callback);
KESTRELSDK_API int GetOutLinkLst(const tagGetOutLinkLstReq& req, tagGetOutLinkLstRes& ret, void* callback);
KESTRELSDK_API int GetOutLinkInfo(const tagGetOutLinkInfoReq& req, tagGetOutLinkInfoRes& ret, void* callback);
KESTRELSDK_API int DlFromOutLink(const tagDlFromOutLinkReq& req, tagDlFromOutLinkRes& ret, void* callback);
KESTRELSDK_API int ModOutLink(const tagModOutLinkReq& req, tagModOutLinkRes& ret, void* callback);
KESTRELSDK_API int InviteShare(const tagInviteShareReq& req, tagInviteShareRet& ret, void* callback,
                               void* user);
KESTRELSDK_API int CancelShare(const tagCancelShareReq& req, tagCancelShareRet& ret, void* callback,
                               void* user);
KESTRELSDK_API int GetShareList(const tagGetShareListReq& req, tagGetShareListRsp& ret, void* callback,
                                void* user);
KESTRELSDK_API int GetShareInfo(const tagGetShareInfoReq& req, tagGetShareInfoRsp& ret, void* callback,
                                void* user);
KESTRELSDK_API int LeaveShare(const tagLeaveShareReq& req, tagLeaveShareRsp& ret, void* callback, void* user);
KESTRELSDK_API int ReplyShare(const tagReplyShareReq& req, tagReplyShareRsp& ret, void* callback, void* user);
KESTRELSDK_API int GetCatalogInfos(const tagGetCatalogInfosReq& req, tagGetCatalogInfosRes& ret,
                                   void* callback, void* user);

// ---- common configuration, marketing, calendar (CalDAV) ----
//
// As above: a null callback blocks and fills ret, otherwise the callback later gets a record of its own
// whose pUser holds user. The event and notification exports keep a result record of their own: blocking,
// they report the result alone.

KESTRELSDK_API int GetCommConfig(const std::string& version, tagConfigInfoRet& ret, void* callback,
                                 void* user);
KESTRELSDK_API int GetPushMsg(const std::string& account, tagGetPushMsgRet& ret, void* callback, void* user);
KESTRELSDK_API int RptClickMsg(const tagRptClickMsgReq& req, tagRptClickMsgRet& ret, void* callback,
                               void* user);
KESTRELSDK_API int GetMissonInfo(const std::string& account, tagGetMissonInfoRet& ret, void* callback,
                                 void* user);
KESTRELSDK_API int RptMisson(const tagRptMissonReq& req, tagRptMissonRet& ret, void* callback, void* user);
KESTRELSDK_API int GetAdvert(const tagAdvertParam& param, tagAdvertRet& ret, void* callback, void* user);
KESTRELSDK_API int DetectOptionsAndDAV(const tagDetectOptionsAndDAVPara& para, tagDetectOptionsAndDAVRet& ret,
                                       void* callback, void* user);
KESTRELSDK_API int DetectResourcetypeSupported(const tagDetectResourcetypeSupportedPara& para,
                                               tagDetectResourcetypeSupportedRet& ret, void* callback,
                                               void* user);
KESTRELSDK_API int DetectHomeSetInBoxOutBox(const tagDetectHomeSetInBoxOutBoxPara& para,
                                            tagDetectHomeSetInBoxOutBoxRet& ret, void* callback, void* user);
KESTRELSDK_API int CreateNewCalendarEvent(const tagCreateNewCalendarEventPara& para, void* callback,
                                          void* user);
KESTRELSDK_API int UpdateCalendarEvent(const tagUpdateCalendarEventPara& para, void* callback, void* user);
KESTRELSDK_API int DeleteCalendarEvent(const tagDeleteCalendarEventPara& para, void* callback, void* user);
KESTRELSDK_API int PushNotification(const tagPushNotificationPara& para, void* callback, void* user);
KESTRELSDK_API int RemindNotification(const tagRemindNotificationPara& para, void* callback, void* user);
KESTRELSDK_API int IncrementalSyncRequest(const tagIncrementalSyncRequestPara& para,
                                          tagIncrementalSyncRequestRet& ret, void* callback, void* user);
KESTRELSDK_API int MultigetQuery(const tagMultigetQueryPara& para, tagMultigetQueryRet& ret, void* callback,
                                 void* user);
KESTRELSDK_API int ConditionQuery(const tagConditionQueryPara& para, tagConditionQueryRet& ret,
                                  void* callback, void* user);

} // extern "C"

inline int mkdir(const tagCreateCatalogParam& param, void* callback)
{
    return KestrelSdk_mkdir(param, callback);
}
