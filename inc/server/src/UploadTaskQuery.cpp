// CIUploadAndDownload: the pending upload tasks (syncUploadTaskInfo) and the deletion of one
// (delUploadTask), with their readers and completions.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerRequest.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

namespace {

constexpr int kNotInit = -1;

} // namespace

int CIUploadAndDownload::syncUploadTaskInfo(const tagSyncUploadTaskInfoPara& param,
                                            std::vector<tagUploadTaskInfo>& tasks,
                                            UploadTaskCallback callback)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::syncUploadTaskInfo");
    const char* const fn = "CIUploadAndDownload::syncUploadTaskInfo";
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, fn))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("syncUploadTaskInfo");
    xml.AddChildElem("account", param.account);
    if (!param.taskList.empty()) {
        xml.AddChildElem("taskList");
        xml.SetChildAttrib("length", static_cast<long long>(param.taskList.size()));
        xml.IntoElem();
        for (const tagLiteTaskInfo& task : param.taskList) {
            CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, fn,
                                  "任务查询[TaskId = %s][ContentID=%s] :%s", task.taskID.c_str(),
                                  task.contentID.c_str(), task.path.c_str());
            xml.AddChildElem("liteTaskInfo");
            xml.IntoElem();
            xml.AddChildElem("taskID", task.taskID);
            xml.AddChildElem("contentID", task.contentID);
            if (!task.path.empty())
                xml.AddChildElem("path", task.path);
            xml.OutOfElem();
        }
        xml.OutOfElem();
    }
    const tagServerPost post = XmlPost(xml, param.ignoreEvent);
    if (callback) {
        std::string unused;
        return CServerFrame::Post(session, post, true, reinterpret_cast<void*>(callback), nullptr, unused);
    }
    // The transport's failure text is no XML: the reader answers it with -50.
    const tagSyncClientHTTPServerParam request(session.m_strOseUrl + post.strPath,
                                               CServerFrame::Header(session, post), post.strBody, "POST", "");
    return ParseGetPcUploadTaskRequest(CHttpX::SyncClientHTTPServer(request), tasks);
}

int CIUploadAndDownload::ParseGetPcUploadTaskRequest(const std::string& reply,
                                                     std::vector<tagUploadTaskInfo>& tasks)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseGetPcUploadTaskRequest");
    CMarkup xml;
    const int code = ReadResult(Utf8ToAnsi(reply), xml, "CIUploadAndDownload::ParseGetPcUploadTaskRequest");
    if (code != 0 || !xml.FindChildElem("array"))
        return code;
    xml.IntoElem();
    while (xml.FindChildElem("uploadTaskInfo")) {
        xml.IntoElem();
        tagUploadTaskInfo task;
        task.taskID = ChildText(xml, "taskID");
        task.uploadURL = ChildText(xml, "uploadURL");
        xml.ResetChildPos();
        if (xml.FindChildElem("fileUploadInfos")) {
            xml.IntoElem();
            while (xml.FindChildElem("fileUploadInfo")) {
                xml.IntoElem();
                tagFileUploadInfo file;
                file.fName = ChildText(xml, "fName");
                file.pgs = ChildText(xml, "pgs");
                file.contentID = ChildText(xml, "contentID");
                xml.OutOfElem();
                task.fileUploadInfos.push_back(std::move(file));
            }
            xml.OutOfElem();
        }
        xml.OutOfElem();
        tasks.push_back(std::move(task));
    }
    return 0;
}

void CIUploadAndDownload::getUploadTaskCallback(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::getUploadTaskCallback");
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CIUploadAndDownload::getUploadTaskCallback",
                          "iRetStatus = %d", status);
    std::vector<tagUploadTaskInfo> tasks;
    const int result =
        CServerCallBack::CompletionResult(status, "CIUploadAndDownload::getUploadTaskCallback",
                                          [&] { return ParseGetPcUploadTaskRequest(body, tasks); });
    if (callback)
        reinterpret_cast<UploadTaskCallback>(callback)(result, tasks);
}

int CIUploadAndDownload::delUploadTask(const std::string& account, const std::string& taskID,
                                       const std::string& fileName, const std::string& path,
                                       DelTaskCallback callback, bool async)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::delUploadTask");
    const tagServerBlock session = Session();
    if (!CServerRequest::CheckInit(session, "CIUploadAndDownload::delUploadTask"))
        return kNotInit;
    CMarkup xml;
    xml.AddElem("delUploadTask");
    xml.AddChildElem("account", account);
    xml.AddChildElem("taskID", taskID);
    xml.AddChildElem("fileName", fileName);
    if (!path.empty())
        xml.AddChildElem("path", path);
    std::string reply;
    const int status = CServerFrame::Post(session, XmlPost(xml, false), async,
                                          reinterpret_cast<void*>(callback), nullptr, reply);
    if (async || status != 0)
        return status;
    int result = 0;
    return ParseGetPcDelTaskRequest(Utf8ToAnsi(reply), result);
}

int CIUploadAndDownload::ParseGetPcDelTaskRequest(const std::string& reply, int& result)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::ParseGetPcDelTaskRequest");
    CMarkup xml;
    xml.SetDoc(reply);
    result = xml.FindElem("result") ? CServerFrame::Atoi(xml.GetAttrib("resultCode")) : -1;
    return result;
}

void CIUploadAndDownload::delUploadTaskCallback(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE("CIUploadAndDownload::delUploadTaskCallback");
    int result = CServerCallBack::CompletionResult(status, "CIUploadAndDownload::delUploadTaskCallback", [&] {
        int code = 0;
        return ParseGetPcDelTaskRequest(body, code);
    });
    if (callback)
        reinterpret_cast<DelTaskCallback>(callback)(result);
}
