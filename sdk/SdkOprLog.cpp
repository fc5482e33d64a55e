// The operation-log exports: records of the user's actions sent to the server's log interface
// (RecordOprLogEx, form C: the callback keys the request, kind 8000), and the local behaviour log that
// the GUI and the virtual drive append to and that CILog sends on in batches once it has grown.
#include "sdk/KestrelSdk.h"

#include "sdk/SdkFrame.h"

int RecordOprLogEx(const tagRecordOprLogExParam& param, void* callback)
{
    KSDK_FRAME("RecordOprLogEx");
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<tagRecordOprLogExRet>(
            callback, EN_ILOG_RECORDOPRLOGEX, [] {},
            [&](tagRecordOprLogExRet& ret) { return CILog::RecordOprLogEx(param, ret, true); });
    });
}

int RecordOprLogExAndXML(tagUserBehaviorLog& record, bool flag)
{
    KSDK_FRAME("RecordOprLogExAndXML");
    return frame.Run(-1, [&] { return CILog::RecordOprLogExAndXml(record, flag); });
}
