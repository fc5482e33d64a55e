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

// Exports whose names the C library defines too (mkdir, login) are declared as KestrelSdk_<name>: the
// library exports each under both names, <name> as the default version of its node, so a caller that
// looks the SDK's function up by name (dlsym) gets it. Code that links the SDK calls them through the
// C++ overload below the block, which uses the KestrelSdk_ name, and the target KestrelSdk puts the C
// library ahead of the SDK on every link (sdk/CMakeLists.txt), so that a call of the C library's
// mkdir(path, mode) or login(entry) in the same program is never bound to the SDK's.

// The records of the operation-log, sharing, configuration, marketing and calendar exports below.
#include "inc/CalDav/CalDavRecords.h"
#include "inc/server/src/IAdressOP.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/IPublic.h"
#include "inc/server/src/IShare.h"
#include "inc/server/src/Notify.h"

// The records of the service-setting, registration, disk, message and timeline-event exports below,
// and the tracker's event.
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/IEvent.h"
#include "inc/server/src/IMsgRecords.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Register.h"

#include <memory>

namespace plat {
class Event;
}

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

// ---- authentication and session ----
// Callbacks receive (result, record) on a transport thread unless a line says otherwise. Where a
// result record is the caller's, a null callback makes the call blocking and fills it.

// Password sign-in over HTTPS (the password travels as a verify code beside its proof); callback(result)
// once the reply is stored, the token then under the domain "AAS". -1 and nothing sent for a null
// callback or a sign-in address that is not HTTPS.
KESTRELSDK_API int KestrelSdk_login(const char* user, const char* password, void* callback);
// The messenger portal's sign-in; userId, verifyPictureId and verifyCode may be null (the picture pair
// is sent only when both are given). callback(result, tagLoginServerRet) with userData in pUser.
KESTRELSDK_API int loginChirrupServer(const char* user, const char* password, void* callback,
                                      const char* userId, int pswType, const char* verifyPictureId,
                                      const char* verifyCode, void* userData);
// 0 and the token stored for domain, or -1 and "" when none is.
KESTRELSDK_API int getTokenByDomain(const std::string& domain, std::string& token);
KESTRELSDK_API int AddHttpHeader(const std::string& line);
KESTRELSDK_API int KeepActive(const tagKeepActiveParam& param, void* callback);
KESTRELSDK_API int GetPictureVerifyCode(const tagPictureVerifyCodeParam& param, void* callback);
KESTRELSDK_API int GetAasVerifyCode(const tagGetVerifyCodeReq& req, tagGetVerifyCodeRet& ret, void* callback,
                                    void* user);
KESTRELSDK_API int CheckClientVersion(const tagCheckVersionReq& req, tagCheckVersionRet& ret, void* callback,
                                      void* user);
KESTRELSDK_API int GetSmsVerifyCode(const tagSmsVerifyCodeParam& param, void* callback);
KESTRELSDK_API int TestIsServerOnline(const tagTestServerOnlineParam& param, void* callback);
// callback(result, tagAuthTokenRefreshRet&): the record is the callback's to change.
KESTRELSDK_API int authTokenRefresh(const tagAuthTokenRefreshPara& para, tagAuthTokenRefreshRet& ret,
                                    void* callback);
KESTRELSDK_API int GetSvcSetting(const tagGetSvcSettingReq& req, tagGetSvcSettingRes& res, void* callback,
                                 void* user);
KESTRELSDK_API int SetSvcSetting(const tagSetSvcSettingReq& req, tagSetSvcSettingRes& res, void* callback,
                                 void* user);
// Without a callback it blocks, and the server's answer reaches the caller only as the result code.
KESTRELSDK_API int getDyncPasswd(const tagGetDyncPasswdParam& param, void* callback, void* user);
KESTRELSDK_API int NimbraLogin(const tagNimbraLoginParam& param, tagNimbraLoginShowRet& ret, void* callback,
                               void* user);
KESTRELSDK_API int NimbraThirdLogin(const tagNimbraThirdLoginParam& param, tagNimbraLoginShowRet& ret,
                                    void* callback, void* user);
KESTRELSDK_API int NimbraValidate(const tagNimbraValidateParam& param, tagNimbraValidateRet& ret,
                                  void* callback, void* user);
KESTRELSDK_API int NimbraLogout(const tagNimbraLogoutParam& param, tagNimbraLogoutRet& ret, void* callback,
                                void* user);
KESTRELSDK_API int NimbraRegister(const tagNimbraRegisterParam& param, tagNimbraRegisterRet& ret,
                                  void* callback, void* user);
KESTRELSDK_API int NimbraRegisterAndLogin(const tagNimbraRegisterAndLoginParam& param,
                                          tagNimbraRegisterAndLoginRet& ret, void* callback, void* user);
// The credential sign-in from texts (client type and channel from sdkconfig.ini). With a callback it
// runs on a thread of its own and the result says whether that started; without one it runs here and
// returns the outcome.
KESTRELSDK_API int loginAasServer(const std::string& mobileNo, const std::string& credential,
                                  const std::string& version, const std::string& routeType, void* callback,
                                  const std::string& pintype, void* user);
// The same from a request record; without a callback rsp is filled.
KESTRELSDK_API int thirdlogin(const ThirdPartyAasLoginPara& para, ThirdPartyAasLoginRsp& rsp, void* callback,
                              void* user);
KESTRELSDK_API int GetSecretKey(tagGetSecretKeyRet& ret, void* callback, void* user);
// 0 when the authentication server answers.
KESTRELSDK_API int GetInternerServer();
KESTRELSDK_API int getPassScrip(const tagThirPassScripPara& para, tagThirPassScripRet& ret, void* callback,
                                void* user);
// Sign-out, always sent; a null callback is simply not told.
KESTRELSDK_API int logOutAasServer(void* callback);
KESTRELSDK_API int PCRegister(const PCRegisterParam& param, PCRegisterRet& ret);
KESTRELSDK_API int MobileCreate(const tagMobileCreateParam& param, tagMobileCreateRet& ret);

// ---- network tracker, disk, messages, timeline events ----

// Attaches event in place of the one before (null only detaches); the tracker sets it at every change
// of the network state. 0, or -1 after an exception.
KESTRELSDK_API int InternetTrackAttach(std::shared_ptr<plat::Event> event);
KESTRELSDK_API void InternetTrackDeAttach();
// 1 when tracking runs (started now or before), 0 when it could not be started.
KESTRELSDK_API int InternetTrackStartNetTrack();
KESTRELSDK_API void InternetTrackShutDownNetTrack();
// The servers whose answer decides the state; a null name changes nothing.
KESTRELSDK_API void InternetTrackSetServer(const char* server);
KESTRELSDK_API void InternetTrackResetServer(const char* server);
KESTRELSDK_API void InternetTrackClearServer();
// Non-zero while the network is up.
KESTRELSDK_API int InternetTrackCheckNetState();
// Always sent; callback(result, tagGetDiskInfoRet) with user in pUser.
KESTRELSDK_API int getDiskInfo(const tagGetDiskInfoParam& param, void* callback, void* user);
KESTRELSDK_API int addUniMsg(const tagAddMsgParam& param, void* callback);
KESTRELSDK_API int delUniMsg(const tagDelCatalogMsgParam& param, void* callback);
KESTRELSDK_API int getUniMsgByID(const tagGetUniMsgByIDParam& param, void* callback, void* user);
KESTRELSDK_API int getUniMsg(const tagGetUniMsgParam& param, void* callback);
KESTRELSDK_API int SetMsgStatus(const tagSetMsgStatusParam& param, void* callback);
KESTRELSDK_API int GetMsgContacts(const tagGetMsgContactsParam& param, void* callback);
// Without a callback it blocks, and the outcome reaches the caller only as the result code.
KESTRELSDK_API int MgtMessageInfo(const tagMgtMessageInfoParam& param, void* callback, void* user);
KESTRELSDK_API int NewEvent(const tagNewEventReq& req, tagNewEventRes& res, void* callback, void* user);
KESTRELSDK_API int getEvents(const tagGetEventsReq& req, tagEventRes& res, void* callback, void* user);
KESTRELSDK_API int undoEvent(const tagundoEventReq& req, tagundoEventRsp& rsp, void* callback, void* user);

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
// The whole object as the caller changed it, under If-Match; its callback kind and result are the update's.
KESTRELSDK_API int UpdateCalendarEventText(const tagUpdateCalendarTextPara& para, void* callback, void* user);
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

inline int login(const char* user, const char* password, void* callback)
{
    return KestrelSdk_login(user, password, callback);
}
