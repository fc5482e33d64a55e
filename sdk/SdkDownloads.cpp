// The download exports: the transfer header, the transfer of a caller's task, the two-step download into
// a task (first step, then the transfer, both reported through the task alone), download addresses, and
// downloadFileEx with its watcher thread. CIUploadAndDownload is re-initialised right before the
// requests that need the session's header block.
//
//   makeDownloadFileHttpHeader -> caller's tagTaskInfo (header) -> pcDownloadFileRequest
//     -> first step (async) -> completion: address into the task -> transfer -> task's event
#include "sdk/KestrelSdk.h"

#include "inc/server/src/Aas.h"
#include "sdk/SdkFrame.h"
#include "sdk/SdkSession.h"
#include "service/Log.h"

void makeDownloadFileHttpHeader(const tagMakeDownloadFileHttpHeaderParam& param,
                                tagMakeDownloadFileHttpHeaderRet& ret)
{
    KSDK_FRAME_DETAIL("makeDownloadFileHttpHeader");
    frame.RunInSession(0, [&] {
        CIUploadAndDownload::MakeDownloadFileHttpHeader(param, ret);
        return 0;
    });
}

int downloadFile(tagTaskInfo* task)
{
    KSDK_FRAME_DETAIL("downloadFile");
    return frame.RunInSession(-1, [&] {
        if (!task)
            return -1;
        // Appended even without a session id (an empty line), as downloads have always sent it.
        task->strHeader += CSdkSession::HeaderLine(CAas::GetAppSessionID());
        return CHttpX::AsyncDownLoadHttpFile(task);
    });
}

int pcDownloadFileRequest(const DOWNLOADPARA& param, tagTaskInfo* task)
{
    KSDK_FRAME_DETAIL("pcDownloadFileRequest");
    return frame.Run(-1, [&] {
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, frame.Name(), "SDK开始任务 %s",
                              task ? task->strLocalPath.c_str() : "");
        CSdkSession::ReinitTransfers();
        return CIUploadAndDownload::pcDownloadFileRequest(param, task, true);
    });
}

int getDownLoadUrl(const DOWNLOADPARA& param, void* callback)
{
    KSDK_FRAME_DETAIL("getDownLoadUrl");
    return frame.Run(-1, [&] {
        CSdkSession::ReinitTransfers();
        CSdkFrame::Register(callback, EN_DOWNLOAD_GETURL);
        return CIUploadAndDownload::getDownloadUrl(
            param, CSdkFrame::As<CIUploadAndDownload::DownloadUrlCallback>(callback), true);
    });
}

int downloadFileEx(const char* account, const char* contentID, const char* fileVersion, const char* localPath,
                   void* callback)
{
    KSDK_FRAME_DETAIL("downloadFileEx");
    return frame.Run(-1, [&] {
        return CIUploadAndDownload::downloadFileEx(
            CSdkFrame::Text(account), CSdkFrame::Text(contentID), CSdkFrame::Text(fileVersion),
            CSdkFrame::Text(localPath), CSdkFrame::As<CIUploadAndDownload::DownloadFileExCallback>(callback));
    });
}

int downloadRequest(const tagDownloadRequestParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("downloadRequest");
    return frame.Run(-1, [&] {
        return CSdkFrame::SendKeyed<tagDownloadRequestRet>(
            callback, EN_DOWNLOAD_DOWNLOADREQUEST, CSdkSession::ReinitTransfers,
            [&](tagDownloadRequestRet& ret) {
                return CIUploadAndDownload::downloadRequest(param, ret, true);
            });
    });
}
