// The local cloud's side of the sync disk's delta transfers, over files:
//
//   Signature   the checksum list of a stored content: librsync's signature (block length as librsync
//               recommends for the size, strong sums at full length), Base64 without line breaks
//   Build       a new version from the stored content and the client's multipart/mixed document, in
//               which each part is either a matched block, named by its place in the stored content:
//                   Context-Type:text/xml; charset=UTF-8 / Content-Transfer-Encoding: 8bit /
//                   Range:bytes=<d>-<e> / ClientSrv:1 / (empty line) / <?xml ...?> / <root> /
//                   <srcRange><a>-<b></srcRange> / </root>
//               or a literal block with its bytes:
//                   Context-Type:application/octect-stream / Content-Transfer-Encoding: 8bit /
//                   Range: bytes=<o>-<p> / ClientSrv:0 / (empty line) / p-o+1 bytes / CR LF
//               parts between delimiter lines "--" + boundary, the last one followed by "--" + boundary
//               + "--"; <d>-<e> and <o>-<p> are the block's place in the new version, blocks in order
//   Ranges      the answer to a range request: per range "--" + boundary, a Content-Type line, the line
//               "Range: bytes=<s>-<e>", an empty line, the bytes and CR LF; then "--" + boundary + "--"
//               (no other "=" in it: the client finds each part by the first "=" after the last)
//
// Nothing is read whole: documents and answers move through 64 KiB pieces.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

class CDeltaFiles
{
public:
    CDeltaFiles() = delete;

    // 0 with base64 and blockLength set, or -1 when the file cannot be read.
    static int Signature(const std::string& path, int64_t size, std::string& base64, int64_t& blockLength);
    // A block that would end past Build's maxSize.
    static constexpr int kPastBound = 1;

    // Writes the new version into outPath, never more than maxSize bytes (a small document of matched
    // blocks can name far more than it holds): each block is checked before it is written. 0 with
    // newSize; -1 for a document that breaks the layout or names bytes the stored content does not
    // have, kPastBound for one whose blocks run past maxSize (outPath removed on failure).
    static int Build(const std::string& basePath, int64_t baseSize, const std::string& documentPath,
                     const std::string& boundary, int64_t maxSize, const std::string& outPath,
                     int64_t& newSize);
    // Writes the answer for ranges (start, end inclusive) of the content at path into outPath; 0 with
    // outSize, or -1 when a range lies outside the content or a file fails.
    static int Ranges(const std::string& path, int64_t size,
                      const std::vector<std::pair<int64_t, int64_t>>& ranges, const std::string& boundary,
                      const std::string& outPath, int64_t& outSize);
};

} // namespace localcloud
