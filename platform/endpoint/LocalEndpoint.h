// The receiving end of WM_COPYDATA on this platform: a window that other processes command opens a
// local endpoint under its class name (and its title), and senders (EndpointClient.h) reach it by class,
// by class and title, or all of a class.
//
// An endpoint is a Unix stream socket in the class's folder under the user's runtime folder (both
// folders mode 0700). It serves one request at a time on a thread of its own: the peer's user is
// checked first (SO_PEERCRED; a peer of another user is refused and its request never read), then the
// request is read under a deadline, handed to the handler, and the handler's int goes back.
//
// The handler runs on the endpoint's thread. A window marshals the call onto its GUI thread and must
// not wait for that thread in a way that Close (called from the GUI thread) could block on.
#pragma once

#include "platform/endpoint/CopyData.h"

#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace plat {

class LocalEndpoint
{
public:
    using Handler = std::function<int(const CopyData&)>;

    LocalEndpoint();
    ~LocalEndpoint() { Close(); }
    LocalEndpoint(const LocalEndpoint&) = delete;
    LocalEndpoint& operator=(const LocalEndpoint&) = delete;

    // Serves peers of this user id only (the process's effective user unless set). Call before Open.
    void SetPeerUid(uid_t uid) { m_peerUid = uid; }

    // Creates the endpoint and starts serving. 0, EBUSY when already open, or the errno of the step that
    // failed (the class folder not private to us, a socket call).
    int Open(const std::string& className, const std::string& title, Handler handler);
    // Stops serving and removes the socket: after it returns the handler is not running and is never
    // called again. Never call it from the handler.
    void Close();

    void SetTitle(const std::string& title);
    std::string Title() const;
    bool IsOpen() const { return m_listenFd >= 0; }
    // The socket's path, "" while closed.
    const std::string& Path() const { return m_path; }

private:
    void Serve();
    void Answer(int fd);

    uid_t m_peerUid;
    Handler m_handler;
    mutable std::mutex m_titleLock;
    std::string m_title;
    std::string m_path;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
};

} // namespace plat
