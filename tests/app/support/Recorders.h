// Stand-ins for the receivers of the program's notifications: a window that records the messages
// posted to it (and frees their payloads as the window does after handling them), and a view's
// endpoint that records what reaches it.
#pragma once

#include "app/NotifyTarget.h"

#include "platform/endpoint/LocalEndpoint.h"

#include <mutex>
#include <string>
#include <vector>

namespace apptest {

class RecordingTarget : public INotifyTarget
{
public:
    struct Message
    {
        unsigned message;
        uintptr_t wParam;
        intptr_t lParam;
    };

    ~RecordingTarget() override { Free(); }

    void PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.push_back({message, wParam, lParam});
    }
    std::vector<Message> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }
    // Handles (frees) what was posted so far.
    void Free()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const Message& m : m_messages)
            FreeNotifyPayload(m.message, m.wParam, m.lParam);
        m_messages.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Message> m_messages;
};

class RecordingEndpoint
{
public:
    explicit RecordingEndpoint(const std::string& className)
    {
        m_rc = m_endpoint.Open(className, "", [this](const plat::CopyData& msg) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_received.push_back(msg);
            return 0;
        });
    }
    int OpenResult() const { return m_rc; }
    std::vector<plat::CopyData> Received() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }
    std::vector<plat::CopyData> ReceivedWith(uint64_t code) const
    {
        std::vector<plat::CopyData> out;
        for (const plat::CopyData& msg : Received())
            if (msg.dwData == code)
                out.push_back(msg);
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::vector<plat::CopyData> m_received;
    plat::LocalEndpoint m_endpoint;
    int m_rc = -1;
};

} // namespace apptest
