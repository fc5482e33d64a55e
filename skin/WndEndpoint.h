// CWndEndpoint: the local endpoint of one of the program's windows, whose messages are handled on the
// GUI thread as the window procedure handles WM_COPYDATA: the endpoint's thread hands each message to
// the GUI thread and waits for its answer, which goes back to the sender. Close (on the GUI thread)
// releases a wait that is still pending, so closing never waits for the GUI thread it runs on.
#pragma once

#include "platform/endpoint/LocalEndpoint.h"

#include <functional>
#include <memory>
#include <string>

class CWndEndpoint
{
public:
    using Handler = std::function<int(const plat::CopyData&)>;

    CWndEndpoint() = default;
    ~CWndEndpoint() { Close(); }
    CWndEndpoint(const CWndEndpoint&) = delete;
    CWndEndpoint& operator=(const CWndEndpoint&) = delete;

    // 0, or the endpoint's error (LocalEndpoint::Open). onGuiThread runs on the GUI thread.
    int Open(const std::string& className, const std::string& title, Handler onGuiThread);
    void Close();
    void SetTitle(const std::string& title) { m_endpoint.SetTitle(title); }
    // The only user served (LocalEndpoint::SetPeerUid); call before Open.
    void SetPeerUid(uid_t uid) { m_endpoint.SetPeerUid(uid); }
    bool IsOpen() const { return m_endpoint.IsOpen(); }

private:
    struct Shared;

    std::shared_ptr<Shared> m_shared;
    plat::LocalEndpoint m_endpoint;
};
