// CSyncDirStateFile: "SyncDirStateFile.dat", the sync folders' states that the virtual drive's local
// sync disk view reads to mark each sync folder: an INI text with one section "SyncDir" holding
// "FileCount" and, for i from 0, "<i>_FileName" (the folder's path) and "<i>_FileState" (1 syncing,
// 2 synced), in the ascending order of the paths (UTF-16 code units), stored in the ANSI code page.
//
// Writer and readers lock the file itself with flock (exclusive to write, shared to read): the kernel
// releases the lock of a process that dies, so a reader that dies holding it never blocks the writer.
// The file is rewritten in place (emptied, then written) under that lock.
#pragma once

#include <map>
#include <string>

using SyncDirStates = std::map<std::u16string, int>;

class CSyncDirStateFile
{
public:
    explicit CSyncDirStateFile(std::string path) : m_path(std::move(path)) {}

    // The states the file holds; empty when it is missing or "FileCount" is missing, 0 or negative.
    SyncDirStates Read() const;
    // As Read, waiting at most timeoutMs for the lock: a view must not hang on a writer. The file is
    // read also when the wait ran out (the writer holds the lock only while it writes); locked tells
    // whether the lock was had.
    SyncDirStates ReadWithin(int timeoutMs, bool* locked = nullptr) const;
    // Replaces the file's content with the states; false when it cannot be written.
    bool Write(const SyncDirStates& states) const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
