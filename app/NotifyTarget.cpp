// The engine notifications' receivers (NotifyTarget.h).
#include "app/NotifyTarget.h"

#include "Public/inc/Database/TaskTableRow.h"

#include <string>

// The message number alone decides how a payload is freed, so each cast has to match how the
// poster allocated it. An unlisted number falls to the default and has its wParam deleted as a
// task row.
void FreeNotifyPayload(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_TASK_REMOVE_ALL:
        delete[] reinterpret_cast<char*>(wParam);
        return;
    case WM_SCAN_COMPARE:
        delete reinterpret_cast<uint8_t*>(wParam);
        delete reinterpret_cast<uint8_t*>(lParam);
        return;
    case WM_SHOW_TIPS:
    case WM_RUN_CAL_BY_VD:
        delete reinterpret_cast<std::wstring*>(lParam);
        return;
    // These carry plain values or nothing, such as the trigger number of WM_START_CAL_SYNC; in the
    // default branch that number would be deleted as a pointer.
    case WM_START_CAL_SYNC:
    case WM_CAL_SYNC_RET:
    case WM_RESTORE_CAL_SYNC:
    case WM_KILL_CAL_SYNC:
    case WM_TASK_SHOW_TIPS:
    case WM_TASK_SHOW_COMPLETE_TIP:
    case WM_INIT_SIDEBAR_SYNC_STATE:
    case WM_TASK_PAUSE_END:
    case WM_TASK_PAUSE_SWITCH:
    case WM_SHOW_DISCONNECT_INFO:
        return;
    default:
        delete reinterpret_cast<tagTaskTableRow*>(wParam);
        return;
    }
}

void CNotifyTargets::Set(Slot slot, INotifyTarget* target)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_targets[slot] = target;
}

bool CNotifyTargets::HasTarget(Slot slot) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_targets[slot] != nullptr;
}

bool CNotifyTargets::Post(Slot slot, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    // Held across the post, so a window that removes itself never gets a message afterwards.
    std::lock_guard<std::mutex> lock(m_lock);
    // On false nothing was queued, so the payloads stay with the caller.
    if (!m_targets[slot])
        return false;
    // PostNotify must not call back into this object, because m_lock is held and not recursive.
    m_targets[slot]->PostNotify(message, wParam, lParam);
    return true;
}
