/*
 * Turns one engine notification into at most one line of text. The notification code decides how
 * the untyped parameter is read: as a task row, as a text the receiver must free, or not at all.
 * Lines about tasks are built from the kind of task and its path below the bound folder, while
 * codes about scans, disk space and the watched folder give fixed sentences. An empty result tells
 * the caller to print nothing. Unless verbose, a map shared between notifications and guarded by a
 * mutex remembers the last quarter shown for a task.
 */
#include "synchost/NotifyText.h"

#include "Public/inc/Database/TaskTableRow.h"
#include "engine/TaskFailDetail.h"
#include "engine/tansyi.h"

#include <cstdint>
#include <cstdio>

namespace {

std::string Percent(int64_t done, int64_t total)
{
    // A zero or negative total gives no percentage, which also keeps the division below from
    // dividing by zero.
    if (total <= 0)
        return "";
    // Capped at 100 when more was handled than the total says: 50 of 200 gives 25%, 210 of 200
    // gives 100%.
    return " " + std::to_string(done >= total ? 100 : done * 100 / total) + "%";
}

// A text the engine handed over with the notification: ours to free.
std::string TakeText(void* param)
{
    if (!param)
        return "";
    std::string text(static_cast<const char*>(param));
    // The block must come from new char[]. It is copied first and gone afterwards, so a
    // notification's text can be taken once.
    delete[] static_cast<char*>(param);
    return text;
}

} // namespace

// Returns string literals, so the caller frees nothing, and an unknown type still gives a usable
// word instead of null.
const char* CNotifyPrinter::TaskKind(int type)
{
    switch (type) {
    case UPLOAD:
        return "upload";
    case DOWNLOAD:
        return "download";
    case FDEL:
        return "delete local file";
    case FRENAMED:
        return "rename local file";
    case FMOVED:
        return "move local file";
    case DDEL:
        return "delete local folder";
    case DRENAMED:
        return "rename local folder";
    case DMOVED:
        return "move local folder";
    case SER_FDEL:
        return "delete cloud file";
    case SER_FRENAMED:
        return "rename cloud file";
    case SER_FMOVED:
        return "move cloud file";
    case SER_DDEL:
        return "delete cloud folder";
    case SER_DRENAMED:
        return "rename cloud folder";
    case SER_DMOVED:
        return "move cloud folder";
    case CLASH:
        return "conflict";
    case INCUPLOAD:
        return "upload changes";
    case INCDOWNLOAD:
        return "download changes";
    case DCREATE:
        return "create local folder";
    case SER_DCREATE:
        return "create cloud folder";
    case DOWNLOAD_VERSION:
        return "download version";
    default:
        return "task";
    }
}

std::string CNotifyPrinter::TaskPath(const std::string& relDir)
{
    // A text without a leading slash, or a lone "/", has no folder id to strip and comes back
    // unchanged.
    if (relDir.size() < 2 || relDir[0] != '/')
        return relDir;
    const size_t next = relDir.find('/', 1);
    // For "/12/a/b" the second slash is at 3 and the rest from 4 is "a/b". For "/12" there is no
    // second slash: the task concerns the bound folder itself, shown as ".".
    return next == std::string::npos ? "." : relDir.substr(next + 1);
}

std::string CNotifyPrinter::TaskLine(const tagTaskTableRow& row, const char* what)
{
    std::string line = std::string(what) + ": " + TaskKind(row.TYPE) + " " + TaskPath(row.REL_DIR);
    // Renames and moves carry a target; a row without one gets no arrow.
    if (!row.NEW_DIR.empty())
        line += " -> " + TaskPath(row.NEW_DIR);
    return line;
}

std::string CNotifyPrinter::Text(int code, void* param, int* extra)
{
    // The cast comes before the code is known. For the unbind codes the parameter is really a
    // text, so row must not be dereferenced outside the cases that carry a task row.
    const auto* row = static_cast<const tagTaskTableRow*>(param);
    switch (code) {
    case TANSYI_NOTIFY_TASK_LOADED:
        return "tasks loaded";
    case TANSYI_NOTIFY_TASK_ADD:
        return row ? TaskLine(*row, "queued") : "";
    case TANSYI_NOTIFY_TASK_PROGRESS: {
        if (!row || row->TOTAL_SIZE <= 0)
            return "";
        // Whole quarters done: 30 of 100 gives 120 / 100 = 1, 75 of 100 gives 3.
        const int step = static_cast<int>(row->DEALED_SIZE * 4 / row->TOTAL_SIZE);
        if (!m_verbose) {
            std::lock_guard<std::mutex> lock(m_lock);
            // A new id starts at 0, so nothing is shown before the first quarter is reached, and
            // each later line needs a higher quarter than the last one.
            int& shown = m_shownStep[row->ID];
            if (step <= shown)
                return "";
            shown = step;
        }
        return TaskLine(*row, "progress") + Percent(row->DEALED_SIZE, row->TOTAL_SIZE) +
               (row->SPEED_TEXT.empty() ? "" : " " + row->SPEED_TEXT);
    }
    case TANSYI_NOTIFY_TASK_STATE: {
        if (!row)
            return "";
        if (row->STATE == TASK_FINISHED) {
            std::lock_guard<std::mutex> lock(m_lock);
            // Forgets the finished task, so that the same id seen again would report from its
            // first quarter.
            m_shownStep.erase(row->ID);
            return TaskLine(*row, "done");
        }
        if (row->STATE == TASK_SYNCING)
            return m_verbose ? TaskLine(*row, "started") : "";
        if (row->STATE == TASK_STOPPED)
            return TaskLine(*row, "stopped");
        return m_verbose ? TaskLine(*row, "waiting") : "";
    }
    case TANSYI_NOTIFY_TASK_FAIL: {
        if (!row)
            return "";
        // The row's own reason names a server's code that the notification's reason (known codes only)
        // leaves out.
        const int reason = row->SYS_FAIL_REASON != 0 ? row->SYS_FAIL_REASON : extra ? *extra : 0;
        const std::string text = ErrorCodeDesMap::FailureText(reason, row->TYPE);
        // With reason 5 and the text "x" the ending is "(5: x)" for a task in the failed state and
        // "(5: x; tried again later)" for any other state.
        return TaskLine(*row, "failed") + " (" + std::to_string(reason) + (text.empty() ? "" : ": " + text) +
               (row->STATE == TASK_FAILED ? ")" : "; tried again later)");
    }
    case TANSYI_NOTIFY_UNBIND_SYNCDIR:
        return "sync folder unbound: cloud folder " + TakeText(param);
    case TANSYI_NOTIFY_CLOUD_UNBIND:
        return "the cloud folder of " + TakeText(param) + " is gone or no longer a sync folder";
    case TANSYI_NOTIFY_TASK_PUSHMSG:
        return "push: the cloud changed";
    case TANSYI_NOTIFY_SCANRMOTESTART:
        return "cloud scan started";
    case TANSYI_NOTIFY_SCANRMOTEEND:
        return "cloud scan finished";
    case TANSYI_NOTIFY_SCANLOCAL_COUNT:
        return m_verbose ? "local scan under way" : "";
    case TANSYI_NOTIFY_DISK_FULL:
        return "the local disk is full";
    case TANSYI_NOTIFY_SPACE_FULL:
        return "the cloud space is full";
    case TANSYI_NOTIFY_LOCAL_CHANGE:
        return row ? "not synced (empty file): " + TaskPath(row->REL_DIR) : "";
    case TANSYI_NOTIFY_FILE_SIZE_INVALID:
        return row ? "not synced (4 GiB or more): " + TaskPath(row->REL_DIR) : "";
    case TANSYI_NOTIFY_DIR_TOO_DEEP:
        return row ? "not synced (too deep): " + TaskPath(row->REL_DIR) : "";
    case TANSYI_NOTIFY_TRACK_NOMEMORY:
    case TANSYI_NOTIFY_TRACK_NOACCESS:
    case TANSYI_NOTIFY_TRACK_NOMIRROR:
    case TANSYI_NOTIFY_TRACK_IOPORT:
    case TANSYI_NOTIFY_TRACK_READFAIL:
        return "the sync folder cannot be watched or read (" + std::to_string(code) + ")";
    case TANSYI_NOTIFY_TRACK_DELETED:
        return "the sync folder was deleted";
    case TANSYI_NOTIFY_TRACK_HIDDEN:
        return "the sync folder was hidden";
    case TANSYI_NOTIFY_TRACK_RENAMED:
        return "the sync folder was renamed";
    case TANSYI_NOTIFY_PAUSED:
        return "sync idle or paused";
    default:
        return m_verbose ? "notification " + std::to_string(code) : "";
    }
}
