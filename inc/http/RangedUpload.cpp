// Ranged upload (see RangedUpload.h).
#include "inc/http/RangedUpload.h"

#include "inc/http/HttpX.h"
#include "inc/http/TaskFile.h"
#include "inc/http/TaskInfo.h"
#include "inc/http/UploadAnswer.h"
#include "inc/toolsHelp/StringCoding.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "service/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned long kPartTimeoutMs = 60000;
// A packed part carries up to three raw parts, so that its body still fills a part when it can.
constexpr unsigned kMaxRawPerPart = 3 * CRangedUpload::kPartSize;
// Output room for gzcompress: the most raw bytes a part can hold, plus 50 for data that does not
// shrink.
constexpr unsigned long kPackedSpace = kMaxRawPerPart + 50;
// Any one of these bits keeps the next part from being sent.
constexpr unsigned kStopStatus =
    STATUS_PAUSE | STATUS_SIZE_CHANGED | STATUS_ABORTED | STATUS_FAILED; // 0x8034
const char* const kFn = "CHttpX::AsyncUploadPaitiallyCallback";

#define RANGED_LOG(level, function, ...)                                                                     \
    CLog::Instance()->Log(level, __FILE__, __LINE__, function, __VA_ARGS__)

// Ends the record as a failure, unless the owner stopped it.
void FailUnlessPaused(tagTaskInfo* task)
{
    const unsigned status = task->GetTaskState();
    if ((status & STATUS_PAUSE) == 0)
        task->SetStatus(STATUS_FAILED);
}

} // namespace

// Sends the first part; later ones follow from OnDone. task must not be null. The failing returns
// close the file and call Notify, so the owner's wait ends even when nothing was sent.
int CRangedUpload::Start(tagTaskInfo* task)
{
    const char* const fn = "CHttpX::AsyncUploadFilePartially";
    RANGED_LOG(CLOG_TRACE, fn, "%s", task->strLocalPath.c_str());
    // Tested first, so that a record started again does not collect the line twice.
    if (task->IsGzip() && task->strHeader.find("gzip, deflate\r\n") == std::string::npos)
        task->strHeader += "Content-Encoding: gzip, deflate\r\n";
    if (!CTaskFile::IsOpen(task) || task->heventDelete == nullptr) {
        task->SetStatus(STATUS_FAILED);
        RANGED_LOG(CLOG_ERROR, fn,
                   "%s lpUploadInfo->hFile == INVALID_HANDLE_VALUE || lpUploadInfo->heventDelete == NULL",
                   task->strLocalPath.c_str());
        task->CloseFile();
        task->Notify();
        return -1;
    }
    std::unique_ptr<CAsyncJob> job;
    // job owns the object and frees it if Submit is not reached; upload is the typed pointer for
    // the calls before that. After a successful Submit the function returns at once, leaving the
    // record to OnDone.
    auto* upload = new CRangedUpload(task);
    job.reset(upload);
    int result = -1;
    {
        std::lock_guard lock(task->csProgress);
        // A total set beforehand is kept. A negative size becomes 0 rather than a huge unsigned
        // number.
        if (task->ullTotalSize == 0)
            task->ullTotalSize = static_cast<uint64_t>(std::max<int64_t>(CTaskFile::Size(task), 0));
    }
    if (upload->HandleBodyAndSetHeader() != 0) {
        RANGED_LOG(CLOG_ERROR, fn, "HandleBodyAndSetHeader");
        task->SetStatus(STATUS_FAILED);
    } else {
        RANGED_LOG(CLOG_DEBUG, fn, "%s \n strUrl = %s\n strHeader = %s", task->strLocalPath.c_str(),
                   task->strUrl.c_str(), task->strHeader.c_str());
        // The owner may have stopped the record already; then nothing is sent and result stays -1.
        if ((task->GetTaskState() & kStopStatus) == 0) {
            if (!upload->PrepareExchange())
                result = ERR_HTTPX_OPEN_REQUEST;
            else if (CAsyncLoop::Submit(job) != 0)
                result = ERR_HTTPX_OPEN_SESSION;
            else
                return ERR_HTTPX_SUCCESS;
        }
    }
    FailUnlessPaused(task);
    task->CloseFile();
    task->Notify();
    return result;
}

// Takes header and body from the record, so HandleBodyAndSetHeader must have run for this part
// first.
bool CRangedUpload::PrepareExchange()
{
    if (!Request().Prepare(m_pTask->strUrl, "POST", m_pTask->strHeader, kPartTimeoutMs))
        return false;
    Request().SetBody(m_pTask->strBody);
    return true;
}

// Builds the part that starts at ullDoneSize: fills strBody, m_rawLength, m_lastPart and the
// header's lengths. Returns 0, -3 if the first read fails, -1 if the first packing fails, -2 if a
// repeated one does.
int CRangedUpload::HandleBodyAndSetHeader()
{
    uint64_t offset = 0;
    {
        std::lock_guard lock(m_pTask->csProgress);
        offset = m_pTask->ullDoneSize;
    }
    const bool gzip = m_pTask->IsGzip();
    std::string raw(gzip ? kMaxRawPerPart : kPartSize, '\0');
    const ssize_t n = CTaskFile::ReadAt(m_pTask, raw.data(), kPartSize, offset);
    if (n < 0) {
        RANGED_LOG(CLOG_ERROR, "CHttpX::HandleBodyAndSetHeader", "ReadFile Fail %s %s",
                   m_pTask->strLocalPath.c_str(), CLog::GetLastErrorString(0xFFFFFFFF).c_str());
        return -3;
    }
    size_t rawLength = static_cast<size_t>(n);
    m_lastPart = rawLength < kPartSize;
    if (!gzip) {
        m_pTask->strBody.assign(raw.data(), rawLength);
        m_rawLength = static_cast<unsigned>(rawLength);
        CHttpX::setHeaderRanges(m_pTask->strHeader, offset, m_rawLength, m_rawLength);
        return 0;
    }
    std::vector<unsigned char> packed(kPackedSpace);
    // Packs all of raw from its start each time. packedLength goes in as the room and comes out as
    // the size used, so it is reset before each call.
    auto pack = [&](unsigned long& packedLength) {
        packedLength = kPackedSpace;
        return CToolsHelp::gzcompress(reinterpret_cast<const unsigned char*>(raw.data()), rawLength,
                                      packed.data(), &packedLength, true) == 0;
    };
    unsigned long packedLength = 0;
    if (!pack(packedLength))
        return -1;
    // Adds raw data until the body fills a part. The middle test keeps room in raw for one more
    // full read: if one part packs to 0.4 and two to 0.8 of kPartSize, a third is read; 3 parts
    // then exceed the limit of 2 and the loop ends.
    while (packedLength < kPartSize && rawLength <= kMaxRawPerPart - kPartSize && !m_lastPart) {
        const ssize_t more =
            CTaskFile::ReadAt(m_pTask, raw.data() + rawLength, kPartSize, offset + rawLength);
        if (more <= 0) {
            m_lastPart = true;
            break;
        }
        rawLength += static_cast<size_t>(more);
        m_lastPart = static_cast<size_t>(more) < kPartSize;
        if (!pack(packedLength))
            return -2;
    }
    m_pTask->strBody.assign(reinterpret_cast<const char*>(packed.data()), packedLength);
    // UploadNextPartFile advances a packed upload by this raw count, as ullDoneSize is a position
    // in the file.
    m_rawLength = static_cast<unsigned>(rawLength);
    CHttpX::setHeaderRanges(m_pTask->strHeader, offset, m_rawLength, static_cast<unsigned>(packedLength));
    return 0;
}

// Runs after each part and either sends the next one or ends the upload. curlCode covers the
// transfer alone; the server's verdict is in the answer's code.
void CRangedUpload::OnDone(int curlCode)
{
    const std::string& path = m_pTask->strLocalPath;
    const unsigned status = m_pTask->GetTaskState();
    bool exit = false;
    RANGED_LOG(CLOG_TRACE, kFn, "%s uStatus = %X  dwError = %d bExit = %d", path.c_str(), status, curlCode,
               exit);
    try {
        if (curlCode != CURLE_OK) {
            // No resend: a part that failed (an untrusted server included) ends the upload.
            FailUnlessPaused(m_pTask);
            exit = true;
            RANGED_LOG(CLOG_TRACE, kFn, "%s", path.c_str());
        } else {
            const std::string answer = Utf8ToAnsi(Request().Body());
            std::string code;
            CUploadAnswer::ResultCode(answer, code);
            // Read again, since the owner may have stopped the record after status was taken. An
            // accepted part still goes to UploadNextPartFile, which counts it before stopping.
            const unsigned now = m_pTask->GetTaskState();
            RANGED_LOG(CLOG_DEBUG, kFn, " %s %X strRet = %s %s", path.c_str(), now, answer.c_str(),
                       Request().RawHeaders().c_str());
            if (now & kStopStatus)
                exit = true;
            if (CUploadAnswer::IsSuccess(code)) {
                UploadNextPartFile(exit);
            } else if (now & STATUS_PAUSE) {
                RANGED_LOG(CLOG_ERROR, kFn, "%s PAUSE", path.c_str());
                exit = true;
            } else {
                RANGED_LOG(CLOG_ERROR, kFn, "Upload Fail!%s", path.c_str());
                m_pTask->SetResponse(code);
                m_pTask->SetStatus(STATUS_FAILED);
                exit = true;
            }
        }
    } catch (...) {
        m_pTask->SetStatus(STATUS_ABORTED);
        exit = true;
        RANGED_LOG(CLOG_ERROR, kFn, "EXCEPTION");
    }
    if (exit) {
        End();
        return;
    }
    SendAgain();
}

// exit works both ways: true on entry means count the finished part but send no more; true on
// return makes OnDone call End.
void CRangedUpload::UploadNextPartFile(bool& exit)
{
    const char* const fn = "CHttpX::uploadNextPartFile";
    const std::string& path = m_pTask->strLocalPath;
    {
        // HandleBodyAndSetHeader takes csProgress itself, so this block must close before it is
        // called.
        std::lock_guard lock(m_pTask->csProgress);
        bool finished = false;
        if (!m_pTask->IsGzip()) {
            // Adds a whole part even for a short last one, and the test is strict. With parts of
            // 100, a total of 250 finishes at 300; a total of 200 is not finished at 200 and ends
            // after an empty third part.
            m_pTask->ullDoneSize += kPartSize;
            finished = m_pTask->ullTotalSize < m_pTask->ullDoneSize;
        } else {
            // A packed part covers up to three raw parts: advance by what it covered.
            m_pTask->ullDoneSize += m_rawLength;
            finished = m_lastPart;
        }
        if (finished) {
            // Takes back the overshoot. A stop that arrives during the last part does not keep the
            // upload from ending as STATUS_SUCC.
            m_pTask->ullDoneSize = m_pTask->ullTotalSize;
            m_pTask->SetStatus(STATUS_SUCC);
            RANGED_LOG(CLOG_DEBUG, fn, "Finish %s ", path.c_str());
            exit = true;
            return;
        }
        RANGED_LOG(CLOG_TRACE, fn, " %s %llu / %llu", path.c_str(),
                   static_cast<unsigned long long>(m_pTask->ullDoneSize),
                   static_cast<unsigned long long>(m_pTask->ullTotalSize));
    }
    // ullDoneSize already covers the accepted part, so a later Start on this record goes on after
    // it.
    if (exit) {
        RANGED_LOG(CLOG_TRACE, fn, "%s", path.c_str());
        return;
    }
    if (HandleBodyAndSetHeader() != 0) {
        RANGED_LOG(CLOG_ERROR, fn, "HandleBodyAndSetHeader");
        m_pTask->SetStatus(STATUS_FAILED);
        exit = true;
        return;
    }
    const int result = PrepareExchange() ? ERR_HTTPX_SUCCESS : ERR_HTTPX_ADD_HEADERS;
    RANGED_LOG(result == ERR_HTTPX_SUCCESS ? CLOG_DEBUG : CLOG_INFO, fn,
               "%s  iRet = %d \n strUrl = %s\n strHeader = %s", path.c_str(), result, m_pTask->strUrl.c_str(),
               m_pTask->strHeader.c_str());
    if (result != ERR_HTTPX_SUCCESS) {
        m_pTask->SetStatus(STATUS_FAILED);
        exit = true;
    }
}

// The file is closed before Notify ends the owner's wait; OnDone does not touch the record after
// this call.
void CRangedUpload::End()
{
    RANGED_LOG(CLOG_TRACE, kFn, "Leave %s %X", m_pTask->strLocalPath.c_str(), m_pTask->GetTaskState());
    m_pTask->CloseFile();
    m_pTask->Notify();
}
