// CIUploadAndDownload: the pending upload tasks (syncUploadTaskInfo) and the deletion of one
// (delUploadTask), with their readers and completions.
#include "inc/server/src/IUploadAndDownload.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/server/src/ServerFrame.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

namespace {

// Returned when CheckInit fails, before any element is added or any request goes out.
constexpr int kNotInit = -1;

} // namespace

// The callback alone chooses the form. With one, the request is posted asynchronously, tasks stays
// untouched and the posting's result is returned; without one, the call blocks and appends the
// reply's tasks to the caller's list.
int CIUploadAndDownload::syncUploadTaskInfo(const tagSyncUploadTaskInfoPara& param,
                                            std::vector<tagUploadTaskInfo>& tasks,
                                            UploadTaskCallback callback)
{
    CServerOperation op("CIUploadAndDownload::syncUploadTaskInfo", m_block, "syncUploadTaskInfo");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", param.account);
    // With no tasks named, the element is left out altogether; a list of length 0 is never sent.
    if (!param.taskList.empty()) {
        op.xml.AddChildElem("taskList");
        // The attribute goes to the child position, which is the list only until IntoElem makes
        // the list the main element.
        op.xml.SetChildAttrib("length", static_cast<long long>(param.taskList.size()));
        op.xml.IntoElem();
        for (const tagLiteTaskInfo& task : param.taskList) {
            CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, op.function,
                                  "任务查询[TaskId = %s][ContentID=%s] :%s", task.taskID.c_str(),
                                  task.contentID.c_str(), task.path.c_str());
            op.xml.AddChildElem("liteTaskInfo");
            op.xml.IntoElem();
            op.xml.AddChildElem("taskID", task.taskID);
            op.xml.AddChildElem("contentID", task.contentID);
            if (!task.path.empty())
                op.xml.AddChildElem("path", task.path);
            // Closes this entry so that the next liteTaskInfo becomes its sibling; the call after
            // the loop then leaves the list itself.
            op.xml.OutOfElem();
        }
        op.xml.OutOfElem();
    }
    const tagServerPost post = XmlPost(op.xml, param.ignoreEvent);
    if (callback) {
        std::string unused;
        return CServerFrame::Post(op.session, post, true, reinterpret_cast<void*>(callback), nullptr, unused);
    }
    // The transport's failure text is no XML: the reader answers it with -50.
    const tagSyncClientHTTPServerParam request(op.session.m_strOseUrl + post.strPath,
                                               CServerFrame::Header(op.session, post), post.strBody, "POST",
                                               "");
    return ParseGetPcUploadTaskRequest(CHttpX::SyncClientHTTPServer(request), tasks);
}

// Takes the reply as raw UTF-8 and converts it itself, so callers must not convert it beforehand.
// Tasks are appended, and those already in the list stay.
int CIUploadAndDownload::ParseGetPcUploadTaskRequest(const std::string& reply,
                                                     std::vector<tagUploadTaskInfo>& tasks)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::ParseGetPcUploadTaskRequest");
    CMarkup xml;
    const int code = ReadResult(Utf8ToAnsi(reply), xml, "CIUploadAndDownload::ParseGetPcUploadTaskRequest");
    // Two cases share this return: a code other than 0 goes back as it is, and a code of 0 without
    // an array means success with no task added.
    if (code != 0 || !xml.FindChildElem("array"))
        return code;
    xml.IntoElem();
    while (xml.FindChildElem("uploadTaskInfo")) {
        xml.IntoElem();
        // A fresh record for each entry, so a field missing from one task comes out empty and does
        // not keep the value of the task before.
        tagUploadTaskInfo task;
        task.taskID = ChildText(xml, "taskID");
        task.uploadURL = ChildText(xml, "uploadURL");
        // The lookup of uploadURL moved the child position; searching on from there would miss a
        // file list placed before it. A task without such a list is still kept, with no files.
        xml.ResetChildPos();
        if (xml.FindChildElem("fileUploadInfos")) {
            xml.IntoElem();
            // The inner loop runs one level deeper and keeps its own place. Every IntoElem needs
            // its OutOfElem before the next search, or that search would look among the children
            // of the wrong element.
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
        // Makes the finished task the child position again, so the outer search goes on with the
        // task behind it.
        xml.OutOfElem();
        tasks.push_back(std::move(task));
    }
    return 0;
}

// Hands body on unconverted, because the reader converts it; doing so here too would convert the
// text twice. The list lives only as long as this call, so the callback must copy what it wants to
// keep.
void CIUploadAndDownload::getUploadTaskCallback(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::getUploadTaskCallback");
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CIUploadAndDownload::getUploadTaskCallback",
                          "iRetStatus = %d", status);
    std::vector<tagUploadTaskInfo> tasks;
    const int result =
        CServerCallBack::CompletionResult(status, "CIUploadAndDownload::getUploadTaskCallback",
                                          [&] { return ParseGetPcUploadTaskRequest(body, tasks); });
    if (callback)
        reinterpret_cast<UploadTaskCallback>(callback)(result, tasks);
}

// The async flag, not the callback, chooses the form here, unlike in syncUploadTaskInfo. The reply
// is read in this method only in the blocking form.
int CIUploadAndDownload::delUploadTask(const std::string& account, const std::string& taskID,
                                       const std::string& fileName, const std::string& path,
                                       DelTaskCallback callback, bool async)
{
    CServerOperation op("CIUploadAndDownload::delUploadTask", m_block, "delUploadTask");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.AddChildElem("account", account);
    op.xml.AddChildElem("taskID", taskID);
    op.xml.AddChildElem("fileName", fileName);
    if (!path.empty())
        op.xml.AddChildElem("path", path);
    std::string reply;
    const int status = CServerFrame::Post(op.session, XmlPost(op.xml, false), async,
                                          reinterpret_cast<void*>(callback), nullptr, reply);
    // An async call has no reply to read yet, so the posting's own status is the answer. In the
    // blocking form a status other than 0 is returned without parsing.
    if (async || status != 0)
        return status;
    // Only there to satisfy the reader's second parameter; the same number comes back as its
    // return value.
    int result = 0;
    return ParseGetPcDelTaskRequest(Utf8ToAnsi(reply), result);
}

// Reads nothing but the resultCode attribute of the result element. A reply without that element,
// an empty one included, gives -1. The code is both stored in result and returned.
int CIUploadAndDownload::ParseGetPcDelTaskRequest(const std::string& reply, int& result)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::ParseGetPcDelTaskRequest");
    CMarkup xml;
    xml.SetDoc(reply);
    result = xml.FindElem("result") ? CServerFrame::Atoi(xml.GetAttrib("resultCode")) : -1;
    return result;
}

void CIUploadAndDownload::delUploadTaskCallback(const std::string& body, int status, void* callback)
{
    XLOG_FUNC_TRACE_DETAIL("CIUploadAndDownload::delUploadTaskCallback");
    // The body goes in unconverted, since only a numeric attribute is read from it. The reader's
    // returned code is passed on and its copy in code is dropped.
    int result = CServerCallBack::CompletionResult(status, "CIUploadAndDownload::delUploadTaskCallback", [&] {
        int code = 0;
        return ParseGetPcDelTaskRequest(body, code);
    });
    if (callback)
        reinterpret_cast<DelTaskCallback>(callback)(result);
}
