// Whole-file upload thread (see UploadWorker.h).
#include "inc/http/UploadWorker.h"

#include "inc/http/CurlRequest.h"
#include "inc/http/HttpErrorMap.h"
#include "inc/http/HttpHeaderBlock.h"
#include "inc/http/HttpX.h"
#include "inc/http/TaskFile.h"
#include "inc/http/TaskInfo.h"
#include "inc/http/UploadAnswer.h"
#include "platform/core/FileIo.h"
#include "platform/core/Folders.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs one upload from start to end on the calling thread: Run optionally packs the file, Send
// streams it from the done position while libcurl pulls the bytes through a callback, Finish turns
// the answer into a status, and End releases everything and signals the owner. The steps talk to
// each other through the record: a step that fails sets the status word, which also closes the
// file, and the next step notices that. The owner stops the work through the same word, which is
// polled before each piece.
constexpr unsigned long kUploadTimeoutMs = 300000;
constexpr int kMaxTempNumber = 499;
constexpr unsigned kStopPacking =
    STATUS_PAUSE | STATUS_SIZE_CHANGED | STATUS_ABORTED | STATUS_FAILED; // 0x8034
constexpr unsigned kStopSending = STATUS_SUCC | STATUS_FAILED | STATUS_PAUSE;
const char* const kFn = "CHttpX::AsyncUploadProc";

#define UPLOAD_LOG(level, ...) CLog::Instance()->Log(level, __FILE__, __LINE__, kFn, __VA_ARGS__)

// Steady time, so that a change of the system clock cannot distort elapsed times or the speed.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// The time base is the construction, not the start of Run. The piece size is read once, so a later
// change of the setting does not affect an upload under way.
CUploadWorker::CUploadWorker(tagTaskInfo* task)
    : m_task(task), m_start(NowMs()),
      m_piece(CTaskFile::PieceSize(CIConfig::GetConfigParam()->PerWriteFileBuff))
{
}

int CUploadWorker::ElapsedMs() const
{
    return static_cast<int>(NowMs() - m_start);
}

// Packing comes first because it may swap the record's file, rewrite the header and change the
// sizes, all of which Send reads afterwards. Its outcome is not returned but shows in the status
// word and the descriptor tested below.
void CUploadWorker::Run()
{
    try {
        UPLOAD_LOG(CLOG_TRACE, "BEGIN Upload %s\n strUrl = %s\n strHeader = %s", m_task->strLocalPath.c_str(),
                   m_task->strUrl.c_str(), m_task->strHeader.c_str());
        if (m_task->IsGzip())
            PackForUpload();
        UPLOAD_LOG(CLOG_TRACE, "BEGIN Upload %s\n strUrl = %s\n strHeader = %s", m_task->strLocalPath.c_str(),
                   m_task->strUrl.c_str(), m_task->strHeader.c_str());
        // Stopped by its owner before it began: it stays stopped, not failed.
        if (m_task->GetTaskState() & STATUS_PAUSE) {
            End();
            return;
        }
        // Must follow the pause test: a cancel closes the file too, and would be recorded here as
        // a failure. A failed creation of the temporary file also ends up here.
        if (!CTaskFile::IsOpen(m_task)) {
            m_task->SetStatus(STATUS_FAILED | STATUS_UPLOAD);
            UPLOAD_LOG(CLOG_ERROR, "%s lpUploadInfo->hFile == INVALID_HANDLE_VALUE",
                       m_task->strLocalPath.c_str());
            End();
            return;
        }
        // A status of 0 or one with STATUS_UPLOAD is sent; a word such as 0x1 (download) is only
        // logged and keeps its value.
        const unsigned status = m_task->GetTaskState();
        if (status != 0 && (status & STATUS_UPLOAD) == 0)
            UPLOAD_LOG(CLOG_ERROR, "%s %X", m_task->strLocalPath.c_str(), status);
        else
            Send();
        End();
    } catch (const std::exception& e) {
        // The record is ended whatever happened, so that no owner waits for ever.
        UPLOAD_LOG(CLOG_ERROR, "Execption Error [%s] %s", kFn, e.what());
        // SetStatus replaces the whole word, so the current bits are merged in by hand; a pause
        // set by the owner survives.
        m_task->SetStatus(m_task->GetTaskState() | STATUS_ABORTED | STATUS_FAILED);
        End();
    } catch (...) {
        UPLOAD_LOG(CLOG_ERROR, "Execption Error [%s]", kFn);
        m_task->SetStatus(m_task->GetTaskState() | STATUS_ABORTED | STATUS_FAILED);
        End();
    }
}

// Tries name.1.tmp, name.2.tmp and so on until one can be created. O_EXCL refuses an existing
// file, so two uploads of equally named files get different ones, and mode 0600 keeps the content
// private to the user. m_tempPath is set only on success, as End deletes whatever it names.
bool CUploadWorker::CreateTempFile(int& fd)
{
    const std::string dir = plat::Folders::TempDir();
    const std::string base = BaseName(m_task->strLocalPath);
    for (int number = 1; number <= kMaxTempNumber; ++number) {
        const std::string path = plat::Folders::Join(dir, base + "." + std::to_string(number) + ".tmp");
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_tempPath = path;
            return true;
        }
    }
    return false;
}

// Swaps the record's file for a gzip copy and adapts header and counters. If packing fails, the
// original stays open and is sent; if no temporary file can be made, the upload fails.
void CUploadWorker::PackForUpload()
{
    std::string& header = m_task->strHeader;
    if (header.find("gzip, deflate\r\n") == std::string::npos)
        header += "Content-Encoding: gzip, deflate\r\n";
    int tempFd = -1;
    if (!CreateTempFile(tempFd)) {
        // This also closes the record's file, which makes Run stop at its open test.
        m_task->SetStatus(STATUS_FAILED);
        UPLOAD_LOG(CLOG_ERROR, "no temporary file for %s", m_task->strLocalPath.c_str());
        return;
    }
    // A stop by the owner (-3) passes through here as well; after the clean-up, Run finds
    // STATUS_PAUSE and ends without sending.
    if (GzipUpload(tempFd) != 0) {
        // Send the file as it is, and say so: the header must not announce a packing that did not happen.
        UPLOAD_LOG(CLOG_ERROR, "packing %s failed, sent unpacked", m_task->strLocalPath.c_str());
        CHttpHeaderBlock::RemoveLine(header, "Content-Encoding");
        ::close(tempFd);
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return;
    }
    // The record now owns tempFd and its CloseFile will close it, so it must not be closed here
    // any more. The path stays in m_tempPath for End to delete.
    CTaskFile::Replace(m_task, tempFd);
    {
        std::lock_guard lock(m_task->csProgress);
        const int64_t size = CTaskFile::Size(m_task);
        if (m_task->ullTotalSize == 0)
            m_task->ullTotalSize = static_cast<uint64_t>(std::max<int64_t>(size, 0));
        // A done position in the original file means nothing in the packed one, so sending starts
        // at 0.
        m_task->ullDoneSize = 0;
        CHttpHeaderBlock::SetValue(header, "Content-Length:", std::to_string(m_task->ullTotalSize));
    }
}

// Reads through the record, so a close by the owner ends it with an error, and writes to tempFd,
// which stays the caller's to close on failure. Results: -1 for zlib set-up or clean-up, -2 for
// writing or an incomplete stream, -3 for a stop, -5 for reading or a zlib stream error.
int CUploadWorker::GzipUpload(int tempFd)
{
    z_stream stream{};
    // Window bits 31 are 15 (a 32 KiB window) plus 16, which makes zlib write a gzip wrapper
    // instead of its own.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return -1;
    gz_header gzHeader{};
    gzHeader.os = 255;
    // Has to come before the first deflate call. zlib keeps the pointer, so gzHeader must live as
    // long as the stream; 255 means an unknown operating system.
    deflateSetHeader(&stream, &gzHeader);
    std::vector<unsigned char> input(m_piece);
    std::vector<unsigned char> output(m_piece);
    uint64_t offset = 0;
    int result = 0;
    for (bool end = false; !end && result == 0;) {
        const unsigned status = m_task->GetTaskState();
        if (status & kStopPacking) {
            UPLOAD_LOG(CLOG_INFO, "%u,%s", status, m_task->strLocalPath.c_str());
            result = -3;
            break;
        }
        const ssize_t n =
            CTaskFile::ReadAt(m_task, reinterpret_cast<char*>(input.data()), input.size(), offset);
        if (n < 0) {
            result = -5;
            break;
        }
        offset += static_cast<uint64_t>(n);
        // The end is recognised by an empty read, which then drives Z_FINISH without input. With
        // 65536-byte pieces, a file of 150000 bytes gives reads of 65536, 65536, 18928 and 0; an
        // empty file still yields a complete gzip stream.
        end = n == 0;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(n);
        const int flush = end ? Z_FINISH : Z_NO_FLUSH;
        int ret;
        // A full output buffer means zlib may hold more, so deflate is called again until space is
        // left over. Such an extra call may find nothing to do and return Z_BUF_ERROR, which is
        // harmless; hence only Z_STREAM_ERROR is tested.
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            ret = deflate(&stream, flush);
            if (ret == Z_STREAM_ERROR) {
                result = -5;
                break;
            }
            const std::string_view packed(reinterpret_cast<const char*>(output.data()),
                                          output.size() - stream.avail_out);
            if (plat::WriteAll(tempFd, packed) != 0) {
                result = -2;
                break;
            }
        } while (stream.avail_out == 0);
        if (end && result == 0 && ret != Z_STREAM_END)
            result = -2;
    }
    // After an early stop deflateEnd reports discarded data, so its result counts only if all went
    // well before.
    if (deflateEnd(&stream) != Z_OK && result == 0)
        result = -1;
    if (result == 0) {
        UPLOAD_LOG(CLOG_DEBUG, "Finish%s", m_task->strLocalPath.c_str());
        ::lseek(tempFd, 0, SEEK_SET);
    }
    return result;
}

void CUploadWorker::Send()
{
    const std::string& path = m_task->strLocalPath;
    uint64_t offset = 0;
    uint64_t total = 0;
    {
        std::lock_guard lock(m_task->csProgress);
        const int64_t size = CTaskFile::Size(m_task);
        // A total set beforehand must equal the current size: a record expecting 100 bytes is
        // refused when the file now has 120. A size of -1 means the file was closed meanwhile.
        if (size < 0 || (m_task->ullTotalSize != 0 && m_task->ullTotalSize != static_cast<uint64_t>(size))) {
            m_task->SetStatus(STATUS_SIZE_CHANGED | STATUS_UPLOAD);
            return;
        }
        if (m_task->ullTotalSize == 0)
            m_task->ullTotalSize = static_cast<uint64_t>(size);
        total = m_task->ullTotalSize;
        // The clamp keeps total - offset from wrapping below zero; a done size of 120 with a total
        // of 100 gives offset 100 and an empty body.
        offset = std::min(m_task->ullDoneSize, total);
        UPLOAD_LOG(CLOG_TRACE, "上传文件：%s, %llu / %llu", path.c_str(),
                   static_cast<unsigned long long>(offset), static_cast<unsigned long long>(total));
    }

    // The wire carries exactly the bytes that follow, whatever length the block announced.
    std::string header = m_task->strHeader;
    // Removed from the copy only; the record keeps its block. When resuming at 400 of 1000 bytes,
    // the body is 600 bytes long.
    CHttpHeaderBlock::RemoveLine(header, "Content-Length");
    UPLOAD_LOG(CLOG_TRACE, "上传文件请求服务器连接并发送请求(%dms):%s", ElapsedMs(), path.c_str());
    CCurlRequest request;
    if (!request.Prepare(m_task->strUrl, "POST", header, kUploadTimeoutMs)) {
        m_task->SetResponse(std::to_string(ERR_HTTPX_OPEN_REQUEST));
        UPLOAD_LOG(CLOG_ERROR, "ERR_HTTPX_SUCCESS != iRet");
        m_task->SetStatus(STATUS_FAILED | STATUS_UPLOAD);
        return;
    }
    const int64_t t0 = NowMs();
    uint64_t position = offset;
    bool stopped = false; // by the status word
    bool readFailed = false;
    request.SetBufferSizes(0, static_cast<long>(m_piece));
    // A stop of the owner also ends a send that stalls (the reader is then not asked).
    request.SetStopCheck([&] {
        if ((m_task->GetTaskState() & kStopSending) == 0)
            return false;
        stopped = true;
        return true;
    });
    // Called during Perform, on demand, so the locals captured by reference are still alive. Each
    // call delivers at most one piece and may deliver less; for 100000 bytes and room for 65536,
    // the calls return 65536, 34464 and then 0.
    request.SetBodyReader(total - offset, [&](char* buffer, size_t max) -> size_t {
        if (m_task->GetTaskState() & kStopSending) {
            stopped = true;
            return CCurlRequest::kReadAbort;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>({max, m_piece, total - position}));
        if (want == 0)
            return 0;
        const ssize_t n = CTaskFile::ReadAt(m_task, buffer, want, position);
        // An empty read counts as a failure too: bytes are still due here, so the file has become
        // shorter since its size was taken.
        if (n <= 0) {
            // A cancel closes the file under the owner's status: that is a stop, not a read failure.
            stopped = (m_task->GetTaskState() & STATUS_PAUSE) != 0;
            readFailed = !stopped;
            return CCurlRequest::kReadAbort;
        }
        position += static_cast<uint64_t>(n);
        // Progress counts bytes handed to libcurl, not bytes the server has confirmed.
        std::lock_guard lock(m_task->csProgress);
        m_task->ullDoneSize = position;
        // At least 1, as the division below would otherwise be by zero during the first second.
        const int64_t seconds = std::max<int64_t>(1, (NowMs() - t0) / 1000);
        m_task->ullSpeed = m_task->ullDoneSize / static_cast<uint64_t>(seconds);
        UPLOAD_LOG(CLOG_TRACE, "%s, %llu/%llu==> speed[%llu]", path.c_str(),
                   static_cast<unsigned long long>(m_task->ullDoneSize),
                   static_cast<unsigned long long>(total),
                   static_cast<unsigned long long>(m_task->ullSpeed.load()));
        return static_cast<size_t>(n);
    });
    UPLOAD_LOG(CLOG_TRACE, "上传文件开始读取文件内容上传[%dms]:%s", ElapsedMs(), path.c_str());
    const int code = request.Perform();
    // Tested before the transfer code, because aborting from a callback makes Perform fail as
    // well. The status is left as the one who stopped the upload set it.
    if (stopped)
        return;
    if (readFailed) {
        UPLOAD_LOG(CLOG_ERROR, "上传文件读取文件内容失败[%dms]:%s", ElapsedMs(), path.c_str());
        m_task->SetStatus(STATUS_FAILED | STATUS_UPLOAD);
        return;
    }
    if (code != CURLE_OK) {
        const int error = CHttpErrorMap::InternetError(code);
        // Three cases by progress: nothing read and no reply, the body cut off part way, or all
        // bytes handed over but no complete answer.
        if (position == offset && !request.ReplyStarted()) {
            // Nothing could be sent: the request itself failed.
            const int result = CHttpErrorMap::SyncResult(code, request.ReplyStarted());
            m_task->SetResponse(std::to_string(result));
            UPLOAD_LOG(CLOG_ERROR, "ERR_HTTPX_SUCCESS != iRet (%d, %s)", result,
                       curl_easy_strerror(CURLcode(code)));
            m_task->SetStatus(STATUS_FAILED | STATUS_UPLOAD);
        } else if (position < total) {
            UPLOAD_LOG(CLOG_ERROR, "!InternetWriteFile erro: %d", error);
            m_task->SetResponse(std::to_string(error));
            UPLOAD_LOG(CLOG_ERROR, "上传文件上传内容到服务器失败[%dms]%d:%s", ElapsedMs(), error,
                       path.c_str());
            m_task->SetStatus(STATUS_FAILED);
        } else {
            UPLOAD_LOG(CLOG_ERROR, "上传文件等待服务器返回失败[%dms][错误码：%d  %s]:%s", ElapsedMs(), error,
                       curl_easy_strerror(CURLcode(code)), path.c_str());
            m_task->SetResponse(std::to_string(error));
            m_task->SetStatus(STATUS_FAILED);
        }
        return;
    }
    // Provisional: Finish replaces it with the server's own result code.
    m_task->SetResponse(std::to_string(ERR_HTTPX_SUCCESS));
    UPLOAD_LOG(CLOG_TRACE, "上传文件内容结束[%dms]:%s", ElapsedMs(), path.c_str());
    // A request that accepts gzip may get its answer packed, as every other request path reads it.
    if (CHttpHeaderBlock::ReplyValue(request.RawHeaders(), "Content-Encoding") == "gzip") {
        std::string unpacked;
        const std::string& packed = request.Body();
        if (!CHttpX::uncompressString(packed.data(), static_cast<int>(packed.size()), unpacked)) {
            UPLOAD_LOG(CLOG_ERROR, "the packed answer does not unpack: %s", path.c_str());
            // Drops partly unpacked text, so that Finish finds no result code in it and records a
            // failure.
            unpacked.clear();
        }
        Finish(unpacked);
        return;
    }
    Finish(request.Body());
}

void CUploadWorker::Finish(const std::string& answer)
{
    m_task->CloseFile();
    std::string code;
    // The return value is not needed: without the element, code is empty, which is not "0", and
    // the empty text becomes the response.
    CUploadAnswer::ResultCode(answer, code);
    // Only the exact text "0" is success; a missing or unreadable code is a failure.
    const unsigned status = CUploadAnswer::IsSuccess(code) ? (STATUS_SUCC | STATUS_UPLOAD) : STATUS_FAILED;
    m_task->SetStatus(status);
    m_task->SetResponse(code);
    std::lock_guard lock(m_task->csProgress);
    UPLOAD_LOG(CLOG_DEBUG, "In Finish::%s uState = 0x%x strRet=%s  %llu / %llu", m_task->strLocalPath.c_str(),
               status, answer.c_str(), static_cast<unsigned long long>(m_task->ullDoneSize),
               static_cast<unsigned long long>(m_task->ullTotalSize));
}

void CUploadWorker::End()
{
    UPLOAD_LOG(CLOG_DEBUG, "文件上传结束时间[%d毫秒]：%s", ElapsedMs(), m_task->strLocalPath.c_str());
    {
        // GetTaskState takes csStatus inside csProgress, which follows the record's lock order.
        std::lock_guard lock(m_task->csProgress);
        UPLOAD_LOG(CLOG_DEBUG, "%s uState = 0x%x Leave Upload %llu / %llu", m_task->strLocalPath.c_str(),
                   m_task->GetTaskState(), static_cast<unsigned long long>(m_task->ullDoneSize),
                   static_cast<unsigned long long>(m_task->ullTotalSize));
    }
    m_task->CloseFile();
    if (!m_tempPath.empty() && ::unlink(m_tempPath.c_str()) != 0)
        UPLOAD_LOG(CLOG_ERROR, "bDel");
    m_tempPath.clear();
    // Signalled last: an owner waiting in CanDelete may release the record once it wakes, so
    // m_task must not be used after this.
    m_task->Notify();
}
