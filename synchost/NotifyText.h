// The engine's notifications as lines a person reads: what each task does to which file, the scans,
// and the problems the engine meets. Progress is shown in quarter steps unless verbose.
#pragma once

#include <map>
#include <mutex>
#include <string>

struct tagTaskTableRow;

class CNotifyPrinter
{
public:
    explicit CNotifyPrinter(bool verbose) : m_verbose(verbose) {}

    // The line for one notification, "" when there is nothing to show. Takes over (frees) the texts the
    // engine hands to the receiver. Callable from any thread.
    std::string Text(int code, void* param, int* extra);

    // "upload", "download", ... for a task type.
    static const char* TaskKind(int type);
    // A task's path below its bound folder ("/<folder id>/a/b" gives "a/b").
    static std::string TaskPath(const std::string& relDir);

private:
    std::string TaskLine(const tagTaskTableRow& row, const char* what);

    const bool m_verbose;
    std::mutex m_lock;
    std::map<int, int> m_shownStep; // task id -> last quarter shown
};
