// CNetTrackLogic: the address step and the check of the network tracker.
#include "inc/NetTrack/NetTrackLogic.h"

#include "inc/NetTrack/NetStateSignal.h"
#include "service/Log.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

namespace {

// Turns address changes and due timers into the 0 or 1 that clients read, and schedules what comes
// next. The address step stores 0 at once when no address is left; otherwise it only arms a check,
// and the timer step later probes and stores the outcome. A pending re-query flag sends the next
// timer back to the address step instead of a check. Each store carries the run's generation, so
// results of a closed run are dropped by the signal.
constexpr const char* kCheckName = "IInetTracker::ReadyToCheckNet";
constexpr const char* kAddressName = "IInetTracker::BeginTrackNetState";

} // namespace

CNetTrackLogic::CNetTrackLogic(INetTrackSource& source, INetTrackClock& clock, CNetStateSignal& signal,
                               uint64_t generation)
    : m_source(source), m_clock(clock), m_signal(signal), m_generation(generation)
{
}

bool CNetTrackLogic::OnAddressChange()
{
    // Starting at -1 sends an exception from the source down the same retry path as a query that
    // returns -1.
    int count = -1;
    try {
        count = m_source.AddressCount();
    } catch (const std::exception& e) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kAddressName, "Excption .... %s", e.what());
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kAddressName, "Excption ....");
    }
    if (count < 0) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kAddressName, "call getifaddrs error");
        RequeryLater();
        return false;
    }
    m_requeryAddresses = false;
    if (count == 0) {
        // A check left armed would still fire without an address, and with no server registered it
        // would store 1 over this 0.
        m_clock.CancelCheck();
        m_isLimited = 0;
        m_signal.Store(0, m_generation);
        return true;
    }
    m_clock.ArmCheck(kAddressCheckDelay);
    return true;
}

void CNetTrackLogic::RequeryLater()
{
    m_requeryAddresses = true;
    m_clock.ArmCheck(kAddressRetryDelay);
}

void CNetTrackLogic::OnTimer(const tagNetTrackSettings& settings, bool hasServers)
{
    // This expiry is spent on the addresses alone. The flag falls once a count succeeds, and the
    // check itself then follows kAddressCheckDelay later.
    if (m_requeryAddresses) {
        OnAddressChange();
        return;
    }
    try {
        Check(settings, hasServers);
    } catch (const std::exception& e) {
        // The check changes nothing, but the next one stays scheduled.
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kCheckName, "Excption .... %s", e.what());
        m_clock.ArmCheck(CheckPeriod(settings.strTimer));
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kCheckName, "Excption ....");
        m_clock.ArmCheck(CheckPeriod(settings.strTimer));
    }
}

void CNetTrackLogic::Check(const tagNetTrackSettings& settings, bool hasServers)
{
    // The registered servers are a gate, not targets: without any the network counts as usable.
    long result = 1;
    // False means the tracker stopped during a pause: nothing is stored and no further check is
    // armed.
    if (hasServers && !settings.strUrl.empty() && !ProbeUntilDecided(settings, result))
        return;
    m_signal.Store(result, m_generation);
    // A result of 0 from the probe loop comes with m_isLimited at 1, so a failed check is repeated
    // after the period too.
    if (result == 1 || m_isLimited.load() != 0)
        m_clock.ArmCheck(CheckPeriod(settings.strTimer));
}

bool CNetTrackLogic::ProbeUntilDecided(const tagNetTrackSettings& settings, long& result)
{
    // With kProbeTries at 3, misses 1 and 2 are each followed by a 2 s pause, and miss 3 goes
    // straight to ServerTest: 4 s of pauses plus the requests.
    for (int attempt = 1;; ++attempt) {
        const std::string reply = m_source.Probe(settings.strUrl);
        // An empty reply counts as a miss even when strReturn is empty as well.
        if (!reply.empty() && reply == settings.strReturn) {
            result = 1;
            m_isLimited = 0;
            return true;
        }
        result = 0;
        m_isLimited = 1;
        if (attempt == kProbeTries) {
            CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, kCheckName,
                                  "调用NCSI接口重试3次失败，调用AAS接口");
            if (m_source.ServerTest() == 0) {
                result = 1;
                m_isLimited = 0;
            }
            return true;
        }
        if (!m_clock.Pause(kProbeRetryDelay))
            return false;
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, kCheckName, "调用NCSI接口失败2秒重试");
    }
}

std::chrono::milliseconds CNetTrackLogic::CheckPeriod(const std::string& timerText)
{
    // As atoi reads it, without its overflow: out-of-range text saturates.
    const long long seconds = std::strtoll(timerText.c_str(), nullptr, 10);
    // "30" gives 30 s and "12abc" gives 12 s, while "abc", "" and "-5" fall back to 15 s.
    if (seconds <= 0)
        return kDefaultPeriod;
    return std::chrono::seconds(std::min<long long>(seconds, INT_MAX));
}
