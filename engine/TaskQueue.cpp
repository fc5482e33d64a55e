// The task queue (TaskQueue.h).
#include "engine/TaskQueue.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/PathUtil.h"
#include "engine/Task/Task.h"

namespace {

// Moves a waiting task to the place a new cloud-side rename or move gives its item. True when the new
// task is folded into it (the waiting task is itself such a rename or move).
bool Follow(CTask& waiting, const tagTaskTableRow& moved)
{
    tagTaskTableRow row = waiting.GetTaskRow();
    bool folded = false;
    switch (row.TYPE) {
    case UPLOAD:
    case SER_DCREATE:
        row.NEW_DIR = moved.REL_DIR;
        row.REL_DIR = moved.NEW_DIR;
        break;
    case INCUPLOAD:
        row.REL_DIR = moved.NEW_DIR;
        break;
    case SER_FRENAMED:
    case SER_FMOVED:
    case SER_DRENAMED:
    case SER_DMOVED:
        // Another item's rename from the name this one goes to (two names swapped through a third:
        // p -> q waits, q -> p comes) is no step of this one's.
        if (!row.FILE_ID.empty() && !moved.FILE_ID.empty() && row.FILE_ID != moved.FILE_ID)
            return false;
        // One request changes either the name or the folder: a rename and a move that together
        // change both stay two tasks, run in order.
        if (GetFileDir(moved.NEW_DIR) != GetFileDir(row.REL_DIR) &&
            GetFileName(moved.NEW_DIR, true) != GetFileName(row.REL_DIR, true))
            return false;
        row.NEW_DIR = moved.NEW_DIR;
        if (CUserDB* db = OpenUserDB()) {
            db->UpdateTaskTable(row);
            db->DeleteTaskById(moved);
        }
        folded = true;
        break;
    default:
        break;
    }
    waiting.SetTaskRow(row);
    return folded;
}

// A task made after the rename concerns whatever took the old path since (a new file of that name), not
// the item the rename moves: a rename pushed again for a retry must leave it where it is.
bool MadeBefore(const tagTaskTableRow& waiting, const tagTaskTableRow& moved)
{
    return waiting.ID <= 0 || moved.ID <= 0 || waiting.ID < moved.ID;
}

} // namespace

CTaskQueue* CTaskQueue::GetInstance()
{
    XLOG_FUNC_TRACE_DETAIL("CTaskQueue::GetInstance");
    static CTaskQueue* const queue = new CTaskQueue();
    return queue;
}

void CTaskQueue::Count(const CTask* task, int id)
{
    m_idOf[task] = id;
    ++m_waitingIds[id];
}

void CTaskQueue::Uncount(const CTask* task)
{
    const auto it = m_idOf.find(task);
    if (it == m_idOf.end())
        return;
    const auto counted = m_waitingIds.find(it->second);
    if (counted != m_waitingIds.end() && --counted->second <= 0)
        m_waitingIds.erase(counted);
    m_idOf.erase(it);
}

bool CTaskQueue::PushTask(CTask* task)
{
    const tagTaskTableRow row = task->GetTaskRow();
    bool folded = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!IsCloudRenameOrMove(row.TYPE)) {
            if (m_waitingIds.count(row.ID) != 0)
                return false;
        } else {
            // Only a cloud-side rename or move reads the waiting rows: it may fold into them.
            for (CTask* waiting : m_tasks) {
                const tagTaskTableRow waitingRow = waiting->GetTaskRow();
                if (waitingRow.ID == row.ID)
                    return false;
                if (MadeBefore(waitingRow, row) &&
                    (row.REL_DIR == waitingRow.REL_DIR || row.REL_DIR == waitingRow.NEW_DIR))
                    folded = Follow(*waiting, row) || folded;
            }
        }
        if (folded)
            return false;
        m_tasks.push_back(task);
        Count(task, row.ID);
    }
    m_pushed.notify_one();
    return true;
}

void CTaskQueue::PutBack(CTask* task)
{
    const int id = task->GetTaskRow().ID;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_tasks.push_front(task);
        Count(task, id);
    }
    m_pushed.notify_one();
}

CTask* CTaskQueue::PopTask()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_pushed.wait(guard, [this] { return m_bInterrupted || !m_tasks.empty(); });
    if (m_bInterrupted) {
        m_bInterrupted = false;
        return nullptr;
    }
    if (m_bPaused)
        return nullptr;
    CTask* task = m_tasks.front();
    m_tasks.pop_front();
    Uncount(task);
    return task;
}

void CTaskQueue::Interrupt()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bInterrupted = true;
    }
    m_pushed.notify_all();
}

void CTaskQueue::RemoveTasksByRemoteId(const std::string& remoteId)
{
    const std::string prefix = "/" + remoteId + "/";
    std::deque<CTask*> removed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::deque<CTask*> kept;
        for (CTask* task : m_tasks)
            (task->GetTaskRow().REL_DIR.compare(0, prefix.size(), prefix) == 0 ? removed : kept)
                .push_back(task);
        m_tasks.swap(kept);
        for (const CTask* task : removed)
            Uncount(task);
    }
    for (CTask* task : removed)
        delete task;
}

void CTaskQueue::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bPaused = paused;
}

bool CTaskQueue::IsEmpty() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tasks.empty();
}
