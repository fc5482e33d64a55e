// CUploadWorker: the whole-file upload of CHttpX::AsyncUploadHttpFile, run on a thread of its own per
// upload. It streams the record's file (from its done position) into one POST, piece by piece, with
// progress, speed and a stop check per piece, reads the server's answer and ends the record: status
// 10 when the answer's resultCode is "0", else a failure status; the owner's STATUS_PAUSE is left in
// place. With gzip asked for, the file is first packed into a private temporary file, which is sent
// instead and removed at the end. Every way out closes the file and signals the record's event.
#pragma once

#include <cstdint>
#include <string>

struct tagTaskInfo;

class CUploadWorker
{
public:
    explicit CUploadWorker(tagTaskInfo* task);

    // The thread's body (AsyncUploadProc).
    void Run();

private:
    // Packs the record's file into m_tempFd (gzip); 0, or a negative code (-3 stopped by the status).
    int GzipUpload(int tempFd);
    bool CreateTempFile(int& fd);
    void PackForUpload();
    // Streams the file and reads the answer.
    void Send();
    // Ends the record from the answer of a complete exchange (WaitUploadReslut).
    void Finish(const std::string& answer);
    void End();
    int ElapsedMs() const;

    tagTaskInfo* m_task;
    int64_t m_start;
    size_t m_piece;
    std::string m_tempPath;
};
