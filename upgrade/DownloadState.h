// The state header of a resumable package file and the two operations on the file: rewriting the
// header and copying the finished payload out.
//
//   offset 0    260  reserved (zero)
//          260   64  digest   NUL-terminated; empty during a transfer, the verified installer's MD5 after
//          324   64  version  NUL-terminated: the version whose bytes the payload holds
//          388    4  total    unsigned 32-bit little-endian: the package's length as the server gave it
//          392    4  done     unsigned 32-bit little-endian: payload bytes stored behind the header
//          396   64  reserved (zero)
//          460  done payload
//
// The counts are 32-bit, so a package of 4 GiB or more cannot be held and is refused.
#pragma once

#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct tagDownloadState
{
    char reserved[260];
    char digest[64];
    char version[64];
    uint32_t total;
    uint32_t done;
    char reserved2[64];
};
#pragma pack(pop)
static_assert(sizeof(tagDownloadState) == 460, "the package header is 460 bytes");

inline constexpr unsigned kStateHeaderSize = sizeof(tagDownloadState);

// A header of zeros.
tagDownloadState ZeroState();
// The header's text fields (at most 63 bytes and a NUL).
std::string StateText(const char (&field)[64]);
void SetStateText(char (&field)[64], const std::string& text);

// Opens the file (created when missing, mode 0600); when it holds a whole header, reads it into
// *header; then writes *header back at offset 0. 1, or 0 when the file cannot be opened or written.
int WriteStateHeader(const char* path, tagDownloadState* header);

// Reads the header of the package file (created empty when missing; a short file reads as zeros).
// False when the file cannot be opened or created.
bool ReadDownloadState(const std::string& path, tagDownloadState& header, std::string& digest,
                       std::string& version);

// Copies the payload of a finished package file (done equal to total) to destination, made anew with
// mode 0600. False when the header is missing or unfinished, the payload is shorter than its total, or
// a read or write fails; a failed copy leaves no destination behind.
bool CopyPayload(const char* destination, const char* source);
