// The calendar sync's driver (CalSyncDriver.h).
#include "app/CalSyncDriver.h"

#include "app/CalendarSynTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "platform/misc/TextLog.h"

#include <chrono>
#include <cstdlib>

using misc::LOG_INFO;

namespace {

// Adapts the sync task to the interface the driver calls. The trigger is stored in the task's
// field before its StartTask, which takes no argument.
class CalendarSyncTask final : public ICalSyncTask
{
public:
    void SetAccount(const std::string& account) override { m_task.SetAccount(account); }
    int Init(INotifyTarget* receiver) override { return m_task.Init(receiver); }
    bool StartTask(int trigger) override
    {
        m_task.m_nSyncTrigger = trigger;
        return m_task.StartTask();
    }

private:
    // Its destructor waits for a run still going: the run ends by itself and is never cut off.
    CCalendarSynTask m_task;
};

// Milliseconds of the monotonic clock, so log lines can be compared even when the wall clock is
// changed; the value is no time of day.
long long Ticks()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::unique_ptr<ICalSyncTask> MakeCalendarSyncTask()
{
    return std::make_unique<CalendarSyncTask>();
}

CCalSyncDriver::CCalSyncDriver(ICalSyncTask* task, ICalSyncHost& host, INotifyTarget* receiver)
    : m_task(task), m_host(host), m_receiver(receiver)
{
}

void CCalSyncDriver::InitCalSyncTask()
{
    XLOG_FUNC_TRACE("CSetDlg::InitCalSyncTask");
    // An older client kept the choice in the user database: it moves to the calendar database.
    std::string value = m_host.TakeUserDbChoice();
    // A value taken from the user database wins, and the calendar database is then not read at
    // all.
    const bool moved = !value.empty();
    bool held = true;
    if (!moved)
        held = m_host.GetCalSetValue(SYNC_CALENDAR, value);
    m_chosen = !value.empty() && value != "0";
    // Stored as it reads, so that every later reading of the key (GetCalSyncSelectRet) agrees.
    const char* stored = m_chosen ? "1" : "0";
    // A moved value is written in any case, one already held only when its spelling differs: "2"
    // becomes "1" and an empty value becomes "0", while "1" and "0" cause no write.
    if (moved || (held && value != stored))
        held = m_host.SetCalSetValue(SYNC_CALENDAR, stored);
    // Without a calendar database the choice can be kept nowhere: off.
    m_chosen = m_chosen && held;
    if (m_chosen && m_task) {
        TANSY_LOG(LOG_INFO, "Init CCalendarSynTask!");
        InitTask();
    }
    if (m_chosen && m_ready)
        EnableCalSyncTimer(true);
    m_host.ShowChoice(m_chosen);
}

int CCalSyncDriver::InitTask()
{
    if (!m_task)
        return -1;
    m_task->SetAccount(m_account);
    m_initCode = m_task->Init(m_receiver);
    TANSY_LOG(LOG_INFO, "CalendarSyncTask Init code[%d]", m_initCode);
    // Each initialisation overwrites the flag, so a failed repeat makes a ready task unready and
    // StartCalendarSync refuses until one succeeds.
    m_ready = m_initCode == 0;
    return m_initCode;
}

bool CCalSyncDriver::GetCalSyncSelectRet()
{
    std::string value;
    return m_host.GetCalSetValue(SYNC_CALENDAR, value) && value == "1";
}

// Touches neither the task nor the timer; after a switch to off, a later tick is refused because
// StartCalendarSync reads the stored choice again.
void CCalSyncDriver::SetCalSyncSelectRet(bool on)
{
    m_host.SetCalSetValue(SYNC_CALENDAR, on ? "1" : "0");
    m_chosen = on;
    m_host.ShowChoice(on);
}

void CCalSyncDriver::RestoreChoice()
{
    m_chosen = GetCalSyncSelectRet();
    m_host.ShowChoice(m_chosen);
}

void CCalSyncDriver::SaveChoice()
{
    m_host.SetCalSetValue(SYNC_CALENDAR, m_chosen ? "1" : "0");
}

void CCalSyncDriver::EnableCalSyncTimer(bool on)
{
    // The host is called only on a change, so switching on twice does not set the timer again.
    if (on == m_timerOn)
        return;
    m_timerOn = on;
    m_host.SetCalTimer(on);
}

bool CCalSyncDriver::StartCalendarSync(int trigger)
{
    if (!m_task)
        return false;
    if (m_running) {
        m_pending = true;
        // Triggers 0, 2 and 1 asked during one run leave a single pending run with trigger 2.
        if (trigger > m_pendingTrigger)
            m_pendingTrigger = trigger;
        return false;
    }
    m_pending = false;
    m_pendingTrigger = 0;
    // The stored choice decides here, not m_chosen: a choice made on the page but not yet saved
    // starts no run.
    if (!m_ready || !GetCalSyncSelectRet()) {
        m_running = false;
        return false;
    }
    // Set before the call, so a result handled while StartTask is still executing is not
    // overwritten afterwards.
    m_running = true;
    const bool started = m_task->StartTask(trigger);
    TANSY_LOG(LOG_INFO, "启动日历同步--触发，时间点：%lld", Ticks());
    return started;
}

void CCalSyncDriver::Resume()
{
    // A pending run stays noted while suspended.
    if (m_suspended)
        return;
    // The trigger is passed by value, so it survives StartCalendarSync resetting m_pendingTrigger.
    if (m_pending)
        StartCalendarSync(m_pendingTrigger);
    else
        EnableCalSyncTimer(m_chosen && m_ready);
}

void CCalSyncDriver::OnCalSyncRet(int kind)
{
    switch (kind) {
    case 0: // started
        EnableCalSyncTimer(false);
        break;
    case 1: // failed
    case 2: // succeeded
        m_host.UpdateCalSyncUser();
        m_host.RecordsChanged();
        // Must be cleared before Resume, or the pending start would be taken for one asked during
        // a run and only be noted again.
        m_running = false;
        Resume();
        if (m_host.TipsOn())
            m_host.ShowCalTip(kind);
        break;
    case 3: // the run's start tip
        if (m_host.TipsOn())
            m_host.ShowCalTip(0);
        break;
    case 4: // nothing changed
        m_running = false;
        m_host.UpdateCalSyncUser();
        Resume();
        break;
    case -1: // the run broke off
        m_running = false;
        Resume();
        break;
    default:
        break;
    }
}

void CCalSyncDriver::KillCalSync()
{
    // A run already going is not stopped; its result still arrives, and Resume then leaves the
    // timer off.
    m_suspended = true;
    EnableCalSyncTimer(false);
}

void CCalSyncDriver::RestoreCalSync()
{
    m_suspended = false;
    EnableCalSyncTimer(m_chosen && m_ready);
}

bool CCalSyncDriver::NeedEnableTip()
{
    std::string value;
    m_host.GetCalSetValue(CAL_SYN_TIPS, value);
    // Empty or non-numeric text reads as 0 and so asks for the box; "1" suppresses it.
    return std::atoi(value.c_str()) == 0;
}

int CCalSyncDriver::ChooseOn()
{
    const int code = InitTask();
    if (code != 0)
        return code;
    // Changes only the choice in memory; SaveChoice stores it.
    m_chosen = true;
    EnableCalSyncTimer(true);
    return 0;
}
