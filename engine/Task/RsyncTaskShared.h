// What the incremental upload and download (CRsyncUploadTask, CRsyncDownloadTask) share. Both run on the
// runner thread; the service library's sync-disk calls block and call back on the same thread, so a
// run has ended, through CTask's process-wide run state, when Run returns.
#pragma once

#include "engine/Task/Task.h"

#include <cstdint>
#include <string>

namespace rsynctask {

// A temporary file of one run (checksum list, document, answer), removed with the object.
class CTempFile
{
public:
    explicit CTempFile(const std::string& name);
    ~CTempFile() { Remove(); }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    const std::string& Path() const { return m_path; }
    void Remove();

private:
    std::string m_path;
};

// A size or block length of the server's reply: decimal digits only, below kDeltaSizeLimit (the
// server's offsets are 32-bit). False for anything else.
bool ReadDeltaSize(const std::string& text, int64_t& value);

// The file's MD5: the local row's when the file's modify time is the one it was taken at, else computed.
std::string LocalMd5(const std::string& relDir, const std::string& path);

// Ends the incremental run and queues a full transfer of the same item in its place (a file of 2 GiB or
// more, a reply about another file, a new version that did not come out as it should): the current row
// becomes `type` (UPLOAD or DOWNLOAD), waiting, with its tries counted afresh and `totalSize`; the
// incremental run ends without success and its row keeps that waiting state, which the runner stores.
void HandOverToFullTransfer(int type, int64_t totalSize);

} // namespace rsynctask
