// The disk-usage, message and timeline-event exports over CIUser, CIMsg and CIEvent.
//
//   disk and messages (always sent): record keyed by the callback -> register -> Op(param, record, true)
//                                    -> transport thread: callback(result, record parsed from the reply)
//   MgtMessageInfo:                  register -> Op(param, own record, callback, user); blocking without
//                                    a callback, the outcome then only as the result code
//   events:                          register when a callback is given -> Op(req, caller's record,
//                                    callback, user); blocking into the caller's record without one
#include "sdk/KestrelSdk.h"

#include "inc/server/src/IMsg.h"
#include "sdk/SdkFrame.h"
#include "service/Log.h"

namespace {

void NoPreparation() {}

// The message requests that take the asynchronous flag: form C, the record keyed by the callback.
template <class Param, class Record>
int SendAsynchronous(const CSdkFrame& frame, void* callback, EN_CALLBACK kind,
                     int (*operation)(const Param&, Record&, bool), const Param& param)
{
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<Record>(callback, kind, NoPreparation,
                                            [&](Record& ret) { return operation(param, ret, true); });
    });
}

// The trace line of the event exports: the account their request names.
void TraceAccount(const CSdkFrame& frame, const std::string& account)
{
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "msisdn= %s token", account.c_str());
}

} // namespace

int getDiskInfo(const tagGetDiskInfoParam& param, void* callback, void* user)
{
    KSDK_FRAME("getDiskInfo");
    return frame.Run(-1, param.strMSISDN, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(),
                              "stGetDiskInfoParam.strMSISDN = %s", param.strMSISDN.c_str());
        return CSdkFrame::SendKeyed<tagGetDiskInfoRet>(
            callback, EN_CALLBACK_GETDISKINFO, NoPreparation,
            [&](tagGetDiskInfoRet& ret) { return CIUser::GetDiskInfo(param, ret, true, user); });
    });
}

int addUniMsg(const tagAddMsgParam& param, void* callback)
{
    KSDK_FRAME("addUniMsg");
    return SendAsynchronous(frame, callback, EN_CALLBACK_ADDUNIMSG, &CIMsg::AddMsg, param);
}

int delUniMsg(const tagDelCatalogMsgParam& param, void* callback)
{
    KSDK_FRAME("delUniMsg");
    return SendAsynchronous(frame, callback, EN_CALLBACK_DELCATALOGMSG, &CIMsg::DelCatalogMsg, param);
}

int getUniMsgByID(const tagGetUniMsgByIDParam& param, void* callback, void* user)
{
    KSDK_FRAME("getUniMsgByID");
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<tagGetUniMsgByIDRet>(
            callback, EN_CALLBACK_GETUNIMSGBYID, NoPreparation,
            [&](tagGetUniMsgByIDRet& ret) { return CIMsg::GetUniMsgByID(param, ret, true, user); });
    });
}

int getUniMsg(const tagGetUniMsgParam& param, void* callback)
{
    KSDK_FRAME("getUniMsg");
    return SendAsynchronous(frame, callback, EN_CALLBACK_GETUNIMSG, &CIMsg::GetUniMsg, param);
}

int SetMsgStatus(const tagSetMsgStatusParam& param, void* callback)
{
    KSDK_FRAME("SetMsgStatus");
    return SendAsynchronous(frame, callback, EN_CALLBACK_SETMSGSTATUS, &CIMsg::SetMsgStatus, param);
}

int GetMsgContacts(const tagGetMsgContactsParam& param, void* callback)
{
    KSDK_FRAME("GetMsgContacts");
    return SendAsynchronous(frame, callback, EN_CALLBACK_GETMSGCONTACTS, &CIMsg::GetMsgContacts, param);
}

int MgtMessageInfo(const tagMgtMessageInfoParam& param, void* callback, void* user)
{
    KSDK_FRAME("MgtMessageInfo");
    return frame.Run(-1, [&] {
        // Blocking, the answer stays in this record: callers that need it pass a callback.
        tagMgtMessageInfoRet discarded;
        return CSdkFrame::Forward(&CIMsg::MgtMessageInfo, EN_MSG_MGTMESSAGEINFO, param, discarded, callback,
                                  user);
    });
}

int NewEvent(const tagNewEventReq& req, tagNewEventRes& res, void* callback, void* user)
{
    KSDK_FRAME("NewEvent");
    return frame.Run(-1, req.account, [&] {
        TraceAccount(frame, req.account);
        return CSdkFrame::Forward(&CIEvent::CreateNewEvent, EN_CALLBACK_NEWEVENT, req, res, callback, user);
    });
}

int getEvents(const tagGetEventsReq& req, tagEventRes& res, void* callback, void* user)
{
    KSDK_FRAME("getEvents");
    return frame.Run(-1, req.account, [&] {
        TraceAccount(frame, req.account);
        return CSdkFrame::Forward(&CIEvent::GetEvents, EN_CALLBACK_GETEVENT, req, res, callback, user);
    });
}

int undoEvent(const tagundoEventReq& req, tagundoEventRsp& rsp, void* callback, void* user)
{
    KSDK_FRAME("undoEvent");
    return frame.Run(-1, req.account, [&] {
        TraceAccount(frame, req.account);
        return CSdkFrame::Forward(&CIEvent::UndoEvent, EN_CALLBACK_UNDOEVENT, req, rsp, callback, user);
    });
}
