// The road of an asynchronous result from the SDK to the script page. The completion routines below
// are what the services hand the SDK: each runs on an SDK thread, copies what the page will need to the
// heap (deeply: the SDK's record dies when the routine returns) and posts it to the proxy under its
// message number (UICallProxy.h). On the page's thread the proxy runs the message's handler, which
// reads the page's callback from the service object's on<Method> property, builds the value objects
// (ValueFillers.h) and calls it as callback(code, result): DISPID 0, a method call, the arguments last
// first, no result asked for and its failure ignored. The record is freed when the handler returns,
// and at once when no callback is stored.
//
// A routine that cannot make its copy posts nothing: the result is dropped, never posted half made.
#pragma once

#include <cstdint>
#include <string>

struct IDispatch;
struct tagGetWholeCatalogRet;
struct tagGetDiskRet;
struct MgtVirDirInfoRsp;
struct tagAddMsgRet;
struct tagDelCatalogMsgRet;
struct tagGetUniMsgByIDRet;
struct tagGetUniMsgRet;
struct tagSetMsgStatusRet;
struct tagGetMsgContactsRet;
struct tagGroupGetListRet;
struct tagItemGetListRet;
struct tagDownloadFileExRet;

namespace mossel {

// The completion routines (SDK threads; LogoutCallback and ListContactCallback also on the page's).
void LogoutCallback(int code);
void GetWholeCatalogCallback(int code, const tagGetWholeCatalogRet& ret);
void LsCallback(int code, const tagGetDiskRet& ret);
void VirtualRemoveCallback(int code, const MgtVirDirInfoRsp& ret);
void AddUniMsgCallback(int code, const tagAddMsgRet& ret);
void DelUniMsgCallback(int code, const tagDelCatalogMsgRet& ret);
void GetUniMsgByIDCallback(int code, const tagGetUniMsgByIDRet& ret);
void GetUniMsgCallback(int code, const tagGetUniMsgRet& ret);
void ExportUniMsgCallback(int code, const tagGetUniMsgRet& ret);
void SetMsgStatusCallback(int code, const tagSetMsgStatusRet& ret);
void GetMsgContactsCallback(int code, const tagGetMsgContactsRet& ret);
void ListContactTypeCallback(int code, const tagGroupGetListRet& ret);
void ListContactCallback(int code, const tagItemGetListRet& ret);
void SendHttpRequestCallback(int code, const std::string& body);
// Also on the page's thread, for an archive already in the cache (XUser.readCalendarRawEx).
void ReadCalendarRawCallback(int code, const tagDownloadFileExRet& ret);

// The page's thread: callback(code), taking the callback's reference; nothing for a null callback.
void CallPageWithCode(IDispatch* callback, int32_t code);

} // namespace mossel
