// CRangedUpload: the ranged upload of CHttpX::AsyncUploadFilePartially (the upload's context). The
// file goes up as a series of POSTs of one part each (61440 bytes), each described by the header
// block's "Range: bytes=" and "Content-Length:" lines; the next part is sent from the completion of
// the previous one once the server answered resultCode "0". Runs on the transport's asynchronous
// machinery (CAsyncLoop), one exchange at a time per upload, on the same connection when it can.
#pragma once

#include "inc/http/AsyncLoop.h"

#include <cstdint>

struct tagTaskInfo;

class CRangedUpload : public CAsyncJob
{
public:
    // Raw bytes of one part; 60 KiB is the servers' part size.
    static constexpr unsigned kPartSize = 61440;

    // Starts the upload: 0 when the first part is on its way; otherwise -1 or a result code, the record
    // then being ended.
    static int Start(tagTaskInfo* task);

    void OnDone(int curlCode) override;

private:
    explicit CRangedUpload(tagTaskInfo* task) : m_pTask(task) {}

    // Reads the part at the done position into strBody and rewrites the range lines; 0 or negative.
    int HandleBodyAndSetHeader();
    // Advances by one part; false (exit) when the upload ends here.
    void UploadNextPartFile(bool& exit);
    bool PrepareExchange();
    void End();

    tagTaskInfo* m_pTask;
    unsigned m_rawLength = 0; // raw file bytes the current part covers
    bool m_lastPart = false;  // the current part reached the end of the file (gzip parts)
};
