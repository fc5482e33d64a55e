// What an incremental transfer sends and asks for, made from Diff2V's block list: the multipart
// document of an incremental upload (matched blocks named by range, literal blocks with their bytes),
// the byte ranges an incremental download asks the server for, and the literal byte count the tasks log.
// The rebuild of a downloaded delta is CDeltaPatcher's (DeltaPatcher.h).
//
//   Diff2V(0, ...) ─► blocks ─► CreateUploadXmlFile ─► document ─► SyncUploadServlet (same boundary)
//   Diff2V(1, ...) ─► blocks ─► GetDiffRanges ─► SyncDownloadServlet ─► answer ─► CDeltaPatcher
//
// Offsets and sizes are 64-bit as Diff2V gives them, but a source or new version of kDeltaSizeLimit
// bytes or more is refused (DELTA_ERR_TOO_LARGE, GetDiffRanges false): such a file goes whole.
#pragma once

#include "engine/DeltaIo.h"
#include "sdk/KestrelSdk.h"
#include "platform/rsync/Diff2V.h"

#include <string>
#include <vector>

// The multipart boundary of both directions; a delimiter line is "--" followed by it.
inline constexpr const char* DELTA_BOUNDARY = CIUploadAndDownload::kDeltaBoundary;

// Writes the upload document for blocks of the local file at sourcePath into documentPath (created or
// truncated). DELTA_OK; DELTA_ERR_OPEN when a file cannot be opened; DELTA_ERR_TOO_LARGE; DELTA_ERR_BLOCKS;
// DELTA_ERR_SHORT_READ when the source no longer holds a literal block's bytes (it shrank after the
// comparison), DELTA_ERR_WRITE. On failure no document is left behind.
int CreateUploadXmlFile(const std::vector<tagDiffBlock>& blocks, const std::string& sourcePath,
                        const std::string& documentPath);

// The ranges (start, inclusive end) of the literal blocks, in block order. False, with ranges empty,
// when a block is malformed or a range reaches kDeltaSizeLimit.
bool GetDiffRanges(const std::vector<tagDiffBlock>& blocks, std::vector<tagDiffRange>& ranges);

// The sum of the literal blocks' lengths.
int64_t SumLiteralBytes(const std::vector<tagDiffBlock>& blocks);

// DELTA_OK, or DELTA_ERR_BLOCKS / DELTA_ERR_TOO_LARGE when blocks cannot describe a version below
// kDeltaSizeLimit.
int CheckDiffBlocks(const std::vector<tagDiffBlock>& blocks);
