// CRsyncDownloadTask: brings a local file up to the cloud's newer version by fetching only what it lacks
// (a task row of type INCDOWNLOAD), on the runner thread. The server's checksum list of its new version
// (SyncDownloadFile) and Diff2V give the block list; the literal blocks' ranges are downloaded
// (SyncDownloadServlet) and CDeltaPatcher rebuilds the file beside itself and renames it into place.
//
// - The rebuilt file must have the cloud's MD5 (the remote row's) before it replaces the local file;
//   one that does not, and a file or new version of 2 GiB or more, go as a full download: the row
//   becomes DOWNLOAD and a CDownloadFileTask is queued behind this run.
// - An answer that breaks its layout, a local file saved meanwhile, or any failed step leaves the local
//   file as it was; the runner's tries decide what follows.
// - A checksum reply without an entry ends the run without success.
#pragma once

#include "engine/Task/Task.h"

#include "platform/rsync/Diff2V.h"

#include <string>
#include <sys/stat.h>
#include <vector>

struct SyncFileRsp;
struct SyncUlDlRsp;
struct SyncDownloadServletRsp;

class CRsyncDownloadTask : public CTask
{
public:
    CRsyncDownloadTask();
    ~CRsyncDownloadTask() override;

    static CTask* Make();

    bool Run() override;
    bool Stop() override;

    // The callbacks of the blocking requests; the reply's pUser is the task.
    static void SyncFileCallback(int result, const SyncFileRsp& reply);
    static void SyncDownloadServletCallback(int result, const SyncDownloadServletRsp& reply);

private:
    void DeltaDownload(const SyncUlDlRsp& item);
    void Rebuild(const std::string& answerPath);

    std::string m_localPath;
    std::string m_answerPath;
    std::string m_expectedMd5; // the cloud's MD5 of the new version; empty when it names none
    int64_t m_remoteSize = 0;
    struct stat m_localState = {}; // the local file when it was found unchanged since the last sync
    std::vector<tagDiffBlock> m_blocks;
};
