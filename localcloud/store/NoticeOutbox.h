// The share notices the cloud accepted (sendNotifySMS, sendNotifyEmail): nothing is mailed or texted
// from here, so what a real service would send is kept in memory for the control route to show. Any
// server thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace localcloud {

struct CNotice
{
    std::string kind; // "sms" or "email"
    std::string account;
    int64_t type = 0;
    std::string linkId;
    std::vector<std::string> receivers;
};

class CNoticeOutbox
{
public:
    void Add(CNotice notice)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.push_back(std::move(notice));
    }
    // Every notice so far, oldest first.
    std::vector<CNotice> List() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notices;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CNotice> m_notices;
};

} // namespace localcloud
