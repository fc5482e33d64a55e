// The digest and upload exports: a file's MD5, the first upload step (CIUploadAndDownload, re-initialised
// right before it), the transfer header, the transfers of a caller's task (CHttpX) and the pending
// upload tasks. An upload runs as the engine drives it:
//
//   Md5CalFile -> SyncUploadFileRequest (address, task id, isNeedUpload) -> makeUploadFileHttpHeader
//     -> caller's tagTaskInfo (url, header) -> uploadFile / uploadFilePartially -> task's event
//
// The transfers append the session line "x-app-sessionid: <id>" to the task's header while a session
// id exists; the caller owns the task, the facade neither copies nor frees it.
#include "sdk/KestrelSdk.h"

#include "inc/server/src/Aas.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "sdk/SdkFrame.h"
#include "sdk/SdkSession.h"
#include "service/Log.h"

namespace {

// uploadFile and uploadFilePartially: their exceptions reach the caller (no catch, as for Md5CalFile).
int StartUpload(const char* name, tagTaskInfo* task, int (*start)(tagTaskInfo*))
{
    const CSdkFrame frame(name);
    frame.LogSession();
    if (!task)
        return -1;
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, name, "上传文件开始调用接口【uploadFile】%s",
                          task->strLocalPath.c_str());
    const std::string session = CAas::GetAppSessionID();
    if (!session.empty())
        task->strHeader += CSdkSession::HeaderLine(session);
    return start(task);
}

} // namespace

void Md5CalFile(const char* path, char* out)
{
    XLOG_FUNC_TRACE_DETAIL("Kestrel_SDK::Md5CalFile");
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "Kestrel_SDK::Md5CalFile", "BeGin MD5");
    // A file that cannot be read leaves no digest: a stale one would pass for this file's.
    if (CToolsHelp::MD5File(reinterpret_cast<unsigned char*>(out), 33, path) != 0 && out)
        out[0] = '\0';
    CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "Kestrel_SDK::Md5CalFile", "After MD5");
}

int uploadFileRequest(const tagPcUploadFileRequestParam& param, void* callback)
{
    KSDK_FRAME_DETAIL("uploadFileRequest");
    return frame.RunInSession(-1, [&] {
        return CSdkFrame::SendKeyed<tagPcUploadFileRequestRet>(
            callback, EN_UPLOAD_UPLOAD_FILE, CSdkSession::ReinitTransfers,
            [&](tagPcUploadFileRequestRet& ret) {
                return CIUploadAndDownload::PcUploadFileRequest(param, ret, true);
            });
    });
}

int SyncUploadFileRequest(const tagPcUploadFileRequestParam& param, tagPcUploadFileRequestRet& ret)
{
    KSDK_FRAME_DETAIL("SyncUploadFileRequest");
    return frame.RunInSession(-1, [&] {
        CSdkSession::ReinitTransfers();
        return CIUploadAndDownload::PcUploadFileRequest(param, ret, false);
    });
}

void makeUploadFileHttpHeader(const tagMakeUploadFileHttpHeaderParam& param,
                              tagMakeUploadFileHttpHeaderRet& ret)
{
    KSDK_FRAME_DETAIL("makeUploadFileHttpHeader");
    frame.RunInSession(0, [&] { return CIUploadAndDownload::MakeUploadFileHttpHeader(param, ret); });
}

int uploadFile(tagTaskInfo* task)
{
    XLOG_FUNC_TRACE_DETAIL("Kestrel_SDK::uploadFile");
    return StartUpload("Kestrel_SDK::uploadFile", task, &CHttpX::AsyncUploadHttpFile);
}

int uploadFilePartially(tagTaskInfo* task)
{
    XLOG_FUNC_TRACE_DETAIL("Kestrel_SDK::uploadFilePartially");
    return StartUpload("Kestrel_SDK::uploadFilePartially", task, &CHttpX::AsyncUploadFilePartially);
}

int getUploadTask(const char* account, void* callback)
{
    KSDK_FRAME_DETAIL("getUploadTask");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_UPLOAD_GET_TASK_INFO);
        tagSyncUploadTaskInfoPara request;
        request.account = CSdkFrame::Text(account);
        std::vector<tagUploadTaskInfo> discarded;
        return CIUploadAndDownload::syncUploadTaskInfo(
            request, discarded, CSdkFrame::As<CIUploadAndDownload::UploadTaskCallback>(callback));
    });
}

int getUploadTaskInfoN(const tagSyncUploadTaskInfoPara& param, std::vector<tagUploadTaskInfo>& tasks,
                       void* callback)
{
    KSDK_FRAME_DETAIL("getUploadTaskInfoN");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_UPLOAD_GET_TASK_INFO);
        return CIUploadAndDownload::syncUploadTaskInfo(
            param, tasks, CSdkFrame::As<CIUploadAndDownload::UploadTaskCallback>(callback));
    });
}

int delUploadTask(const char* account, const char* taskID, const char* fileName, const char* path,
                  void* callback)
{
    KSDK_FRAME_DETAIL("delUploadTask");
    return frame.Run(-1, [&] {
        CSdkFrame::Register(callback, EN_UPLOAD_DELETE_TASK);
        return CIUploadAndDownload::delUploadTask(
            CSdkFrame::Text(account), CSdkFrame::Text(taskID), CSdkFrame::Text(fileName),
            CSdkFrame::Text(path), CSdkFrame::As<CIUploadAndDownload::DelTaskCallback>(callback), true);
    });
}

int SyncDelUploadTask(const char* account, const char* taskID, const char* fileName, const char* path)
{
    KSDK_FRAME_DETAIL("SyncDelUploadTask");
    return frame.Run(-1, [&] {
        return CIUploadAndDownload::delUploadTask(CSdkFrame::Text(account), CSdkFrame::Text(taskID),
                                                  CSdkFrame::Text(fileName), CSdkFrame::Text(path), nullptr,
                                                  false);
    });
}
