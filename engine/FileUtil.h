// The engine's file and folder helpers: attributes, sizes and modification times, folder creation and
// the names of temporary files. Paths are native UTF-8 paths.
#pragma once

#include <cstdint>
#include <string>

// What the engine reads of a file or folder (a symbolic link is described itself, not its target).
struct tagFileAttributes
{
    bool bDirectory = false;
    int64_t nCreationTime = 0; // seconds since 1970; the status-change time where no birth time is kept
    int64_t nLastAccessTime = 0;
    int64_t nLastWriteTime = 0;
    uint64_t nFileSize = 0; // 0 for a folder
};

// 1 with the attributes filled, 0 with them zeroed when the path cannot be read. Linux knows no sharing
// or lock violations, so unlike its Windows form this never waits and retries.
int GetFileAttributesRetry(const std::string& path, tagFileAttributes& attrs);
// The size in bytes; 0 for a missing file as for an empty one.
int64_t GetFileSize64(const std::string& path);
// The last-write time in UTC as 14 digits; empty when the path cannot be opened for reading.
std::string GetFileModifyTime(const std::string& path);

// Creates the folder that holds the path, one level (its own parent must exist). 0 when it exists or
// was made, -1 when it could not be made.
int CreateParentDir(const std::string& path);
// Creates the folder and its missing parents. 1 only when this call created the folder itself; 0 when
// it existed already or could not be made.
int CreateDirectoryRecursive(const std::string& path);

// The private temporary folder, then word and "/": created one level (mode 0700), returned also when
// creating it failed.
std::string MakeTempDir(const std::string& word);
// MakeTempDir(word), then the local-time stamp, "_" and the name: ".../dl/20131210153005_report.doc".
std::string MakeTempFileName(const std::string& word, const std::string& name);
