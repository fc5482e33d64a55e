// CRsyncUploadTask: sends only what changed of a local file whose earlier version the cloud holds (a
// task row of type INCUPLOAD), on the runner thread. The server's checksum list of its copy
// (SyncUploadFile) and Diff2V give the block list; the multipart document (CreateUploadXmlFile) names
// the blocks the server holds by range and carries the others' bytes (SyncUploadServlet), and the server
// builds the new version from it.
//
// - The new version counts as uploaded only when the cloud then shows it with the file's size and MD5
//   (SyncGetFile); a version that came out otherwise is replaced by a full upload.
// - A file or server copy of 2 GiB or more, and a reply about another file, go as a full upload: the row
//   becomes UPLOAD and a CUploadFileTask is queued behind this run.
// - A checksum reply without an entry ends the run without success.
#pragma once

#include "engine/Task/Task.h"

#include "platform/rsync/Diff2V.h"

#include <string>
#include <vector>

struct SyncFileRsp;
struct SyncUlDlRsp;
struct SyncUploadServletRsp;

class CRsyncUploadTask : public CTask
{
public:
    CRsyncUploadTask();
    ~CRsyncUploadTask() override;

    static CTask* Make();

    // The file exists (following a pending cloud-side rename or move) and no other program holds it open
    // for writing; waits for such a writer up to 10 times 3 s.
    bool PrepareRun() override;
    // Whether the local file exists, following a pending cloud-side rename or move of it.
    bool IsTaskFileExists();
    bool Run() override;
    bool Stop() override;

    // The callbacks of the blocking requests; the reply's pUser is the task.
    static void UploadAndDownloadCallback(int result, const SyncFileRsp& reply);
    static void SyncUploadServletCallback(int result, const SyncUploadServletRsp& reply);

private:
    void DeltaUpload(const SyncUlDlRsp& item, const std::string& path);
    // The cloud's account of the new version: the result's version and tag when it holds the file's size
    // and MD5. 1 it does, 0 it holds another content, -1 it could not be asked.
    int CheckNewVersion(int64_t size);

    std::vector<tagDiffBlock> m_blocks;
};
