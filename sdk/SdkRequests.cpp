// The remaining transfer-family exports: the server's offline download tasks, a reachability probe, an
// arbitrary request completed through the dispatcher, and the blocking log upload and feedback, which
// fill an empty token with the session's.
#include "sdk/KestrelSdk.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerCallBack.h"
#include "sdk/SdkFrame.h"

int addOffLineTask(const ADDOFFLINEPARA& param, void* callback)
{
    KSDK_FRAME("addOffLineTask");
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<ADDOFFLINERET>(
            callback, EN_OFFLINE_ADD, [] {},
            [&](ADDOFFLINERET& ret) { return CIUploadAndDownload::addOffLineTask(param, ret, true); });
    });
}

int getOffLineTask(const GETOFFLINEPARA& param, void* callback)
{
    KSDK_FRAME("getOffLineTask");
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<GETOFFLINERET>(
            callback, EN_OFFLINE_GET, [] {},
            [&](GETOFFLINERET& ret) { return CIUploadAndDownload::getOffLine(param, ret, true); });
    });
}

int updateOffLineTask(const UPDATEOFFLINEPARA& param, void* callback)
{
    KSDK_FRAME("updateOffLineTask");
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<UPDATEOFFLINERET>(
            callback, EN_OFFLINE_UPDATE, [] {},
            [&](UPDATEOFFLINERET& ret) { return CIUploadAndDownload::updateOffLineTask(param, ret, true); });
    });
}

int ConnectUrlReturn(const tagConnectUrlReturnParam& param, tagConnectUrlReturnRet& ret, void* callback)
{
    KSDK_FRAME("ConnectUrlReturn");
    return frame.Run(-1, [&] {
        return CHttpX::ConnectUrlReturn(
            param, ret, CSdkFrame::As<void (*)(int, const tagConnectUrlReturnRet&)>(callback));
    });
}

int AsyncClientHTTPServer(const tagAsyncClientHTTPServerParam& param, void* callback)
{
    KSDK_FRAME("AsyncClientHTTPServer");
    return frame.Run(-1, [&] {
        // Whatever completion the caller's record names, the reply goes through the dispatcher, which
        // hands the callback the transport status and the body.
        tagAsyncClientHTTPServerParam request = param;
        request.lpKey = callback;
        CSdkFrame::Register(callback, EN_ASYNCCLIENTHTTPSERVER);
        request.lpCallBack = &CServerCallBack::AsyncServerCallback;
        return CHttpX::AsyncClientHTTPServer(request);
    });
}

int syncUploadLogFileRequest(tagUploadLogRequestParam& param, tagUploadLogRequestRet& ret)
{
    KSDK_FRAME("syncUploadLogFileRequest");
    return frame.Run(-1, [&] {
        if (param.token.empty())
            param.token = CAas::GetToken();
        return CIUploadAndDownload::UploadLogFileRequest(param, ret, false);
    });
}

int syncFeedback(tagFeedbackParam& param)
{
    KSDK_FRAME("syncFeedback");
    return frame.Run(-1, [&] {
        if (param.token.empty())
            param.token = CAas::GetToken();
        return CIUploadAndDownload::FeedBack(param, false);
    });
}
