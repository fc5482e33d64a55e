// Download into a transfer record (see DownloadWorker.h).
#include "inc/http/DownloadWorker.h"

#include "inc/http/CurlRequest.h"
#include "inc/http/HttpErrorMap.h"
#include "inc/http/HttpHeaderBlock.h"
#include "inc/http/HttpX.h"
#include "inc/http/TaskFile.h"
#include "inc/http/TaskInfo.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr unsigned long kDownloadTimeoutMs = 60000;
constexpr unsigned kStopStatus = STATUS_SUCC | STATUS_FAILED | STATUS_PAUSE | STATUS_ABORTED;
const char* const kFn = "CHttpX::SyncDownLoadHttpFileEx";

#define DOWNLOAD_LOG(level, ...) CLog::Instance()->Log(level, __FILE__, __LINE__, kFn, __VA_ARGS__)

unsigned long long ULL(uint64_t v)
{
    return static_cast<unsigned long long>(v);
}

// The whole file's size that the header parameters the owner copied in name, 0 when they name none.
// With a range start the fourth is the inclusive end of the range ("bytes=start-end"), so the file
// ends one byte after it; without one it is the size itself.
uint64_t ExpectedSize(const std::string (&headerParam)[6])
{
    const std::string& last = headerParam[3];
    if (last.empty() || !std::isdigit(static_cast<unsigned char>(last[0])))
        return 0;
    const uint64_t value = std::strtoull(last.c_str(), nullptr, 10);
    return headerParam[2].empty() ? value : value + 1;
}

} // namespace

CDownloadWorker::CDownloadWorker(tagTaskInfo* task)
    : m_task(task), m_piece(CTaskFile::PieceSize(CIConfig::GetConfigParam()->PerInternetReadFileBuff))
{
}

CDownloadWorker::~CDownloadWorker()
{
    if (m_stream)
        inflateEnd(m_stream.get());
}

int CDownloadWorker::Run(const std::string& method)
{
    const std::string& path = m_task->strLocalPath;
    DOWNLOAD_LOG(CLOG_DEBUG, "%s %s %s", path.c_str(), m_task->strUrl.c_str(), m_task->strHeader.c_str());
    if (!CTaskFile::IsOpen(m_task)) {
        DOWNLOAD_LOG(CLOG_ERROR, "%s INVALID_HANDLE_VALUE", path.c_str());
        m_task->CloseFile();
        m_task->Notify();
        return -1;
    }
    int result = -1;
    try {
        result = Transfer(method);
    } catch (...) {
        DOWNLOAD_LOG(CLOG_TRACE, "catch(...)");
        m_task->SetStatus(STATUS_ABORTED | STATUS_DOWNLOAD);
    }
    const unsigned status = m_task->GetTaskState();
    if ((status & (STATUS_PAUSE | STATUS_SUCC)) == 0)
        m_task->SetStatus(status | STATUS_FAILED);
    if (m_diskFull)
        m_task->SetStatus(m_task->GetTaskState() | STATUS_DISK_FULL);
    DOWNLOAD_LOG(CLOG_TRACE, "退出 of download%s %d uState = %X", path.c_str(), result,
                 m_task->GetTaskState());
    m_task->CloseFile();
    m_task->Notify();
    return result;
}

int CDownloadWorker::Transfer(const std::string& method)
{
    {
        std::lock_guard lock(m_task->csProgress);
        if (m_task->ullTotalSize == 0)
            m_task->ullTotalSize = ExpectedSize(m_task->headerParam);
        m_expected = m_task->ullTotalSize;
        m_offset = m_task->ullDoneSize;
        // Resumption: nothing stale may stay behind the bytes that follow.
        if (m_offset != 0)
            CTaskFile::Truncate(m_task, m_offset);
    }
    // A ranged request asks for the bytes as they are: part of a packed body cannot be unpacked, and a
    // server that compresses sends the whole file whatever range was asked for.
    std::string header = m_task->strHeader;
    if (CHttpHeaderBlock::HasLine(header, "Range"))
        CHttpHeaderBlock::RemoveLine(header, "Accept-Encoding");
    CCurlRequest request;
    if (!request.Prepare(m_task->strUrl, method, header, kDownloadTimeoutMs)) {
        m_task->SetResponse(std::to_string(ERR_HTTPX_OPEN_REQUEST));
        m_task->SetStatus(STATUS_ABORTED | STATUS_DOWNLOAD);
        return ERR_HTTPX_OPEN_REQUEST;
    }
    if (!m_task->strBody.empty())
        request.SetBody(m_task->strBody);
    request.SetBufferSizes(static_cast<long>(m_piece), 0);
    request.SetBodySink([&](const char* data, size_t length) { return OnBody(request, data, length); });
    m_lastRead = std::chrono::steady_clock::now();
    const int code = request.Perform();
    DOWNLOAD_LOG(CLOG_TRACE, "%d", code);
    if (!request.ReplyStarted()) {
        const int result = CHttpErrorMap::SyncResult(code, false);
        m_task->SetResponse(std::to_string(result));
        m_task->SetStatus(STATUS_ABORTED | STATUS_DOWNLOAD);
        return result;
    }
    Judge(request, code);
    return ERR_HTTPX_SUCCESS;
}

bool CDownloadWorker::Begin(CCurlRequest& request)
{
    m_started = true;
    const long code = request.StatusCode();
    if (code < 200 || code > 299) {
        m_badStatus = true; // the body of a failure reply is not the file
        return false;
    }
    m_packed = CHttpHeaderBlock::ReplyValue(request.RawHeaders(), "Content-Encoding") == "gzip";
    std::lock_guard lock(m_task->csProgress);
    if (code == 206) {
        // A part from elsewhere would land in the wrong place, and part of a packed body cannot be
        // unpacked on its own. A body of another length than its range (a broken server or proxy)
        // would leave a file of another size, however well the transfer ends.
        int64_t first = -1;
        int64_t last = -1;
        int64_t total = -1;
        const int64_t announced = request.ContentLength();
        if (m_packed || !CHttpHeaderBlock::ContentRange(request.RawHeaders(), first, last, total) ||
            static_cast<uint64_t>(first) != m_offset || (announced >= 0 && announced != last - first + 1)) {
            m_badRange = true;
            return false;
        }
        m_rangeEnd = static_cast<uint64_t>(last) + 1;
        if (m_task->ullTotalSize == 0 && total > 0)
            m_task->ullTotalSize = static_cast<uint64_t>(total);
    } else if (m_offset != 0) {
        if (code != 200) {
            m_badRange = true;
            return false;
        }
        // The whole file instead of the rest (a server that ignores ranges, or a file that changed
        // meanwhile): it replaces what earlier transfers wrote.
        if (!CTaskFile::Truncate(m_task, 0)) {
            m_stopped = (m_task->GetTaskState() & STATUS_PAUSE) != 0; // a cancel closed the file
            m_writeFailed = !m_stopped;
            return false;
        }
        DOWNLOAD_LOG(CLOG_INFO, "%s: the whole file came instead of the rest from %llu, starting over",
                     m_task->strLocalPath.c_str(), ULL(m_offset));
        m_task->ullDoneSize = 0;
        m_offset = 0;
    }
    const int64_t announced = request.ContentLength();
    if (m_task->ullTotalSize == 0 && announced > 0)
        m_task->ullTotalSize = m_task->ullDoneSize + static_cast<uint64_t>(announced);
    return true;
}

bool CDownloadWorker::OnBody(CCurlRequest& request, const char* data, size_t length)
{
    if (!m_started && !Begin(request))
        return false;
    if (m_task->GetTaskState() & kStopStatus) {
        m_stopped = true;
        return false;
    }
    m_bytesRead += length;
    return m_packed ? Inflate(data, length) : Write(data, length);
}

bool CDownloadWorker::Write(const char* data, size_t length)
{
    uint64_t offset = 0;
    {
        std::lock_guard lock(m_task->csProgress);
        offset = m_task->ullDoneSize;
    }
    if ((m_expected != 0 && offset + length > m_expected) ||
        (m_rangeEnd != 0 && offset + length > m_rangeEnd)) {
        m_tooLong = true; // more than the owner expects, or than the range holds: not the file asked for
        return false;
    }
    if (!CTaskFile::WriteAt(m_task, data, length, offset)) {
        m_diskFull = errno == ENOSPC;
        if ((m_task->GetTaskState() & STATUS_PAUSE) != 0) { // a cancel closed the file
            m_stopped = true;
            return false;
        }
        m_writeFailed = true;
        DOWNLOAD_LOG(CLOG_ERROR, "下载文件【%s】数据写本地磁盘失败!", m_task->strLocalPath.c_str());
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_lastRead).count();
    m_lastRead = now;
    std::lock_guard lock(m_task->csProgress);
    m_task->ullDoneSize += length;
    m_task->ullSpeed = length / static_cast<uint64_t>(std::max<int64_t>(1, seconds));
    DOWNLOAD_LOG(CLOG_TRACE, "当前下载进度:%s, %llu/%llu==> speed[%llu]", m_task->strLocalPath.c_str(),
                 ULL(m_task->ullDoneSize), ULL(m_task->ullTotalSize), ULL(m_task->ullSpeed.load()));
    return true;
}

bool CDownloadWorker::Inflate(const char* data, size_t length)
{
    if (!m_stream) {
        m_stream = std::make_unique<z_stream_s>();
        if (inflateInit2(m_stream.get(), 15 + 32) != Z_OK) {
            m_stream.reset();
            m_inflateFailed = true;
            return false;
        }
    }
    if (m_streamEnded)
        return true; // bytes after the end of the stream are not part of the file
    m_output.resize(m_piece);
    z_stream_s& stream = *m_stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    while (stream.avail_in > 0 && !m_streamEnded) {
        stream.next_out = reinterpret_cast<Bytef*>(m_output.data());
        stream.avail_out = static_cast<uInt>(m_output.size());
        const int ret = inflate(&stream, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
            DOWNLOAD_LOG(CLOG_ERROR, "%s inflate fail", m_task->strLocalPath.c_str());
            m_inflateFailed = true;
            return false;
        }
        m_streamEnded = ret == Z_STREAM_END;
        const size_t produced = m_output.size() - stream.avail_out;
        if (produced > 0 && !Write(m_output.data(), produced))
            return false;
        if (ret == Z_BUF_ERROR)
            break;
    }
    return true;
}

void CDownloadWorker::Judge(CCurlRequest& request, int curlCode)
{
    if (!m_started && curlCode == CURLE_OK)
        Begin(request); // a reply without a body is judged by its head all the same
    const std::string& path = m_task->strLocalPath;
    DOWNLOAD_LOG(CLOG_TRACE, "HTTP_QUERY_RAW_HEADERS_CRLF \n%s", request.RawHeaders().c_str());
    const long statusCode = request.StatusCode();
    DOWNLOAD_LOG(CLOG_TRACE, "STATUS_CODE %ld", statusCode);
    m_task->SetResponse(std::to_string(statusCode));
    if (m_badStatus || statusCode < 200 || statusCode > 299) {
        DOWNLOAD_LOG(CLOG_ERROR,
                     "下载文件时服务器返回失败，HttpQueryInfo(HTTP_QUERY_STATUS_CODE)查询状态码【%ld】",
                     statusCode);
        return; // ended as a failure by the caller
    }
    if (m_badRange) {
        DOWNLOAD_LOG(CLOG_ERROR, "%s: reply %ld does not continue the file at %llu (Content-Range: %s)",
                     path.c_str(), statusCode, ULL(m_offset),
                     CHttpHeaderBlock::ReplyValue(request.RawHeaders(), "Content-Range").c_str());
        return;
    }
    if (m_stopped) {
        DOWNLOAD_LOG(CLOG_INFO, "流程退出 ，当前状态【uState=%d】", m_task->GetTaskState());
        return;
    }
    if (m_writeFailed || m_inflateFailed) {
        m_task->SetStatus(m_task->GetTaskState() | STATUS_FAILED);
        return;
    }
    const int64_t announced = request.ContentLength();
    std::lock_guard lock(m_task->csProgress);
    if (m_tooLong || (curlCode == CURLE_OK && m_expected != 0 && m_task->ullDoneSize != m_expected)) {
        // Longer than the size the owner expects, or whole and still short of it: not the file it
        // asked for.
        DOWNLOAD_LOG(CLOG_ERROR, "下载失败，下载后的大小与实际大小不一致【%llu/%llu】 %s",
                     ULL(m_task->ullDoneSize), ULL(m_expected), path.c_str());
        m_task->SetStatus(m_task->GetTaskState() | STATUS_FAILED);
        return;
    }
    if (curlCode != CURLE_OK || (announced >= 0 && m_bytesRead < static_cast<uint64_t>(announced)) ||
        (m_packed && m_bytesRead > 0 && !m_streamEnded) ||
        (m_rangeEnd != 0 && m_task->ullDoneSize < m_rangeEnd)) {
        // A cut reply: the bytes of this reply fell short of its own length (or of its packed stream).
        const int error = CHttpErrorMap::InternetError(curlCode);
        DOWNLOAD_LOG(CLOG_ERROR, "从服务器下载文件失败，从网络上读取失败InternetReadFile。 GetLastError = %d",
                     error);
        DOWNLOAD_LOG(CLOG_ERROR, "下载失败，下载后的大小与实际大小不一致【%llu/%llu】 %s",
                     ULL(m_task->ullDoneSize), ULL(m_task->ullTotalSize), path.c_str());
        m_task->SetResponse(std::to_string(error != 0 ? error : ERR_HTTPX_INTERNET_READ_FILE));
        m_task->SetStatus(m_task->GetTaskState() | STATUS_FAILED);
        return;
    }
    if (m_bytesRead == 0) {
        DOWNLOAD_LOG(CLOG_ERROR, "文件大小为0，空文件");
        m_task->SetStatus(STATUS_SUCC);
        return;
    }
    if (m_task->ullTotalSize == 0 || m_task->ullTotalSize < m_task->ullDoneSize)
        m_task->ullTotalSize = m_task->ullDoneSize;
    DOWNLOAD_LOG(CLOG_DEBUG, "完成下载 %s", path.c_str());
    m_task->SetStatus(STATUS_SUCC | STATUS_DOWNLOAD);
}
