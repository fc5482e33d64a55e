// CDownloadWorker: a download into a transfer record's local file (CHttpX::SyncDownLoadHttpFileEx, on
// the caller's thread or on the thread of AsyncDownLoadHttpFile). It resumes at the record's done
// position (cutting the file there; the owner's "Range:" line asks for the rest), writes the reply
// piece by piece under the file lock, unpacks a reply whose encoding is exactly "gzip", keeps
// progress and speed, stops when the owner sets a stopping status, and ends the record: 9 complete,
// 8 empty, a failure status otherwise (the owner's STATUS_PAUSE stays), STATUS_DISK_FULL added when
// the disk filled.
//
// A resumed download takes a 206 only when its Content-Range begins at the resume position, is well
// formed (its end before its total) and, with a Content-Length, is exactly that long; and a 200 as the
// whole file again (the file starts over from zero); any other reply fails it. A 206 whose body runs
// past the end of its range fails at the first byte beyond it; one that ends short of it is cut. A ranged
// request never asks for gzip. A reply is complete when it brought every byte its Content-Length announced,
// or, without a length, when it ended cleanly; and when the owner named the size it expects, the file
// must have exactly that size.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

struct tagTaskInfo;
class CCurlRequest;
struct z_stream_s;

class CDownloadWorker
{
public:
    explicit CDownloadWorker(tagTaskInfo* task);
    ~CDownloadWorker();

    // The request's result (0 when a reply arrived), -1 when the local file was not open.
    int Run(const std::string& method);

private:
    int Transfer(const std::string& method);
    // Whether the reply may be written into the file, judged once from its head; a 200 to a resumed
    // request starts the file over.
    bool Begin(CCurlRequest& request);
    // The reply's body bytes as they arrive; false stops the transfer.
    bool OnBody(CCurlRequest& request, const char* data, size_t length);
    bool Write(const char* data, size_t length);
    bool Inflate(const char* data, size_t length);
    void Judge(CCurlRequest& request, int curlCode);

    tagTaskInfo* m_task;
    size_t m_piece;
    bool m_started = false;
    bool m_packed = false;
    bool m_badStatus = false;
    bool m_badRange = false; // a reply that does not continue the file from the resume position
    bool m_stopped = false;
    bool m_writeFailed = false;
    bool m_diskFull = false;
    bool m_inflateFailed = false;
    bool m_tooLong = false;
    bool m_streamEnded = false;
    uint64_t m_offset = 0;    // where this reply's bytes go: the resume position, 0 after a restart
    uint64_t m_expected = 0;  // the whole file's size the owner expects, 0 when it named none
    uint64_t m_bytesRead = 0; // bytes of this reply's body (packed bytes for a packed reply)
    uint64_t m_rangeEnd = 0;  // a 206's end in the file (the byte after its range), 0 for other replies
    std::unique_ptr<z_stream_s> m_stream;
    std::string m_output;
    std::chrono::steady_clock::time_point m_lastRead;
};
