// Test doubles of the network tracker's two ports.
//
// CScriptedSource fakes the machine: it reports the address count it is given, answers probes with the
// scripted replies in order (an empty reply once they run out) and the server test with a fixed code,
// and counts every call. It is used from the tracker thread too, so its scripted values are guarded.
// CRecordingClock fakes the tracker thread's scheduling: it only records the pending check's delay
// (none after a cancel) and every pause, and answers pauses as "stopping" when told to; nothing waits.
#pragma once

#include "inc/NetTrack/NetTrackPorts.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nettracktest {

using std::chrono::milliseconds;

class CScriptedSource : public INetTrackSource
{
public:
    void SetAddresses(int count)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_addresses = count;
    }
    void SetReplies(std::vector<std::string> replies)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_replies.assign(replies.begin(), replies.end());
    }
    void SetServerTest(int code)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_serverTest = code;
    }
    void SetProbeThrows(bool throws)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_probeThrows = throws;
    }
    int Probes() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_probes;
    }
    int ServerTests() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_serverTests;
    }
    std::vector<std::string> ProbedUrls() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_urls;
    }

    int AddressCount() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_addresses;
    }
    std::string Probe(const std::string& url) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_probes;
        m_urls.push_back(url);
        if (m_probeThrows)
            throw std::runtime_error("probe failed");
        if (m_replies.empty())
            return "";
        std::string reply = m_replies.front();
        m_replies.pop_front();
        return reply;
    }
    int ServerTest() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_serverTests;
        return m_serverTest;
    }

private:
    mutable std::mutex m_lock;
    int m_addresses = 1;
    std::deque<std::string> m_replies;
    int m_serverTest = 0;
    bool m_probeThrows = false;
    int m_probes = 0;
    int m_serverTests = 0;
    std::vector<std::string> m_urls;
};

class CRecordingClock : public INetTrackClock
{
public:
    std::optional<milliseconds> armed;
    std::vector<milliseconds> pauses;
    bool stopping = false;

    void ArmCheck(milliseconds delay) override { armed = delay; }
    void CancelCheck() override { armed.reset(); }
    bool Pause(milliseconds delay) override
    {
        pauses.push_back(delay);
        return !stopping;
    }
};

} // namespace nettracktest
