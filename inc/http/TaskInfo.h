// tagTaskInfo: the record of one file transfer between a local file and a server URL, shared by the
// transport (CHttpX uploads and downloads), the cloud-disk classes, the SDK facade, the sync engine, the
// GUI and the virtual drive. The owner creates it, fills URL and header, hands it to a transfer and
// watches it (event, status word, counters); the transfer writes progress and the outcome and signals
// the event when it ends. Its members are inline so that every deliverable compiles the same record.
#pragma once

#include "platform/core/Event.h"

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Bits of the status word uStatus.
inline constexpr unsigned STATUS_DOWNLOAD = 0x0001;
inline constexpr unsigned STATUS_UPLOAD = 0x0002;
// Set by the owner: transfers stop at their next check and do not add STATUS_FAILED over it.
inline constexpr unsigned STATUS_PAUSE = 0x0004;
inline constexpr unsigned STATUS_SUCC = 0x0008;
inline constexpr unsigned STATUS_ABORTED = 0x0010;
inline constexpr unsigned STATUS_SIZE_CHANGED = 0x0020;
inline constexpr unsigned STATUS_DISK_FULL = 0x0040;
inline constexpr unsigned STATUS_FAILED = 0x8000;
// A transfer has ended when any of these bits is set (0x8038 while waiting for a transfer).
inline constexpr unsigned STATUS_ENDED_MASK = 0x803C;

struct tagTaskInfo
{
    static constexpr int kInvalidFile = -1;

    // A copy of the six download header parameters, in the order of tagMakeDownloadFileHttpHeaderParam;
    // for a download whose total is still 0 the transport takes its expected size from them: [3] + 1
    // when a range start [2] is given ([3] is then the range's last byte), else [3] itself.
    std::string headerParam[6];
    int hFile = kInvalidFile; // descriptor of the local file
    // A mapped view of the local file (Linux needs its length, not a mapping object, to release it).
    void* lpFileView = nullptr;
    size_t uFileViewSize = 0;
    uintptr_t pReserved = 0;
    std::string strLocalPath;
    std::string strUrl;
    // Request header block, lines ended by "\r\n".
    std::string strHeader;
    // Sent as it is by downloads; the current part's bytes during a ranged upload.
    std::string strBody;
    // Locks of the record. Recursive, as the owners' code takes a lock and then calls a member that
    // takes it again (SetStatus under csStatus). Order: csProgress, then csStatus, then csFile.
    std::recursive_mutex csProgress;     // ullTotalSize, ullDoneSize
    std::recursive_mutex csStatus;       // uStatus, strResponse
    std::recursive_mutex csFile;         // closing the file, download writes
    plat::Event* heventDelete = nullptr; // manual reset; signalled when the transfer ends
    std::atomic<uint64_t> ullSpeed{0};   // bytes per second of the last measure
    unsigned uStatus = 0;
    uint64_t ullTotalSize = 0; // guarded by csProgress; downloads: the whole file, also when resumed
    uint64_t ullDoneSize = 0;  // guarded by csProgress
    unsigned bUpload = 0;
    std::atomic<bool> bGzip{false}; // uploads only: pack the file with gzip before sending
    std::string strResponse;        // the server's answer or an error code as decimal text
    unsigned long dwFlagsAndAttributes = 0;

    // Opens the local file: an upload reads an existing file, a download opens or creates it for
    // reading and writing. A file that cannot be opened adds STATUS_FAILED and signals the event.
    tagTaskInfo(const std::string& path, unsigned status, unsigned upload, unsigned long flagsAndAttributes)
        : strLocalPath(path), heventDelete(new plat::Event(true, false)), uStatus(status), bUpload(upload),
          dwFlagsAndAttributes(flagsAndAttributes)
    {
        const int flags = upload ? (O_RDONLY | O_CLOEXEC) : (O_RDWR | O_CREAT | O_CLOEXEC);
        hFile = ::open(path.c_str(), flags, 0644);
        if (hFile == kInvalidFile) {
            uStatus |= STATUS_FAILED;
            heventDelete->Set();
        }
    }
    ~tagTaskInfo()
    {
        CloseFile();
        delete heventDelete;
    }
    tagTaskInfo(const tagTaskInfo&) = delete;
    tagTaskInfo& operator=(const tagTaskInfo&) = delete;

    unsigned GetTaskState()
    {
        std::lock_guard lock(csStatus);
        return uStatus;
    }
    // Replaces the whole status word (no bits combined) and closes the local file.
    void SetStatus(unsigned status)
    {
        std::lock_guard lock(csStatus);
        uStatus = status;
        CloseFile();
    }
    void SetResponse(const std::string& text)
    {
        std::lock_guard lock(csStatus);
        strResponse = text;
    }
    std::string GetResponse()
    {
        std::lock_guard lock(csStatus);
        return strResponse;
    }
    // True when the event came within the time (and resets it) or when there is no event.
    bool WaitTaskEvent(unsigned long milliseconds)
    {
        if (heventDelete == nullptr) {
            return true;
        }
        if (!heventDelete->Wait(static_cast<int>(milliseconds))) {
            return false;
        }
        heventDelete->Reset();
        return true;
    }
    // The engine's form: waits up to 5000 ms for the end of the transfer.
    bool CanDelete() { return WaitTaskEvent(5000); }
    void Notify()
    {
        if (heventDelete != nullptr) {
            heventDelete->Set();
        }
    }
    // Releases the view and the descriptor; safe to call more than once.
    bool CloseFile()
    {
        std::lock_guard lock(csFile);
        if (lpFileView != nullptr) {
            ::munmap(lpFileView, uFileViewSize);
            lpFileView = nullptr;
            uFileViewSize = 0;
        }
        if (hFile != kInvalidFile) {
            ::close(hFile);
            hFile = kInvalidFile;
        }
        return true;
    }
    bool IsGzip() const { return bGzip.load(); }
};
