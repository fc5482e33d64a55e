// CDeltaPatcher: the last step of an incremental download. The server's answer to the ranges that
// GetDiffRanges asked for is a multipart file, one part per range:
//
//   "--" boundary CR LF, header lines of which the first "=" starts "<start>-<end>" CR LF, an empty line,
//   exactly end - start + 1 bytes, CR LF ... and "--" boundary "--" at the end.
//
// The patcher maps the answer read-only and finds each part by its start, trusting nothing in it: every
// number, every part's place inside the file and the CR LF after its bytes are checked, and every
// literal block must find a part of exactly its range. The new version is then written block by block
// into a temporary file beside the local file (matched blocks from the local file, literal blocks from
// the answer), checked, and renamed over the local file in one step. Whatever fails before the rename
// leaves the local file as it was and no temporary file behind. A file saved meanwhile is never
// replaced: neither while it is rebuilt nor, when the caller names the state it compared, since then.
#pragma once

#include "engine/DeltaIo.h"
#include "platform/rsync/Diff2V.h"

#include <cstdint>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

class CDeltaPatcher
{
public:
    CDeltaPatcher() = default;
    ~CDeltaPatcher();
    CDeltaPatcher(const CDeltaPatcher&) = delete;
    CDeltaPatcher& operator=(const CDeltaPatcher&) = delete;

    // Rebuilds the file at localPath into the version that blocks (Diff2V's download list) describe,
    // with the answer file of the ranges. An empty boundary means DELTA_BOUNDARY; a non-empty expectedMd5
    // (32 hex digits, any case) must match the rebuilt file before it replaces the local one.
    // DELTA_OK, or a DELTA_RESULT; the local file is unchanged on every failure.
    int ApplyDelta(const std::vector<tagDiffBlock>& blocks, const std::string& localPath,
                   const std::string& answerPath, const std::string& boundary = {},
                   const std::string& expectedMd5 = {});

    // The local file's state when the caller decided to rebuild it (before Diff2V read it): a file no
    // longer in that state (same inode, size, modify and change times) is left as it is, and ApplyDelta
    // answers DELTA_ERR_CHANGED. Without it only a change during the rebuild itself is seen.
    void RequireLocalState(const struct stat& state)
    {
        m_localState = state;
        m_checkLocalState = true;
    }

    // Opens the file for reading and maps all of it read-only; the descriptor and view stay with the
    // patcher until Unmap. Null on failure, and for an empty file (nothing to map; Size() then is 0).
    const unsigned char* MapFileReadOnly(const std::string& path);
    uint64_t Size() const { return m_size; }

    // One part of the answer, by its range's start.
    struct tagPart
    {
        int64_t position = 0; // where the part's bytes begin in the answer
        int64_t end = 0;      // the range's inclusive end
    };
    using PartTable = std::map<int64_t, tagPart>;

private:
    int ParseAnswer(const std::string& answerPath, PartTable& parts);
    int ParseParts(PartTable& parts) const;
    void Unmap();

    std::string m_boundary;
    struct stat m_localState = {};
    bool m_checkLocalState = false;
    CFileHandle m_file;
    const unsigned char* m_view = nullptr;
    uint64_t m_size = 0;
};
