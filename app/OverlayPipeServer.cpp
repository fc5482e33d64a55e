// The overlay-state pipe server (OverlayPipeServer.h).
#include "app/OverlayPipeServer.h"

#include "app/RefreshBurst.h"

#include "Public/inc/Database/IDatabase.h"
#include "platform/endpoint/EndpointWire.h"
#include "platform/endpoint/MessagePipe.h"
#include "platform/misc/TextLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

using misc::LOG_ERROR;

namespace {

// The change thread's longest sleep. The change event is a named event of the user's session, so a
// set meant to wake this thread at Stop may be taken by a waiter in another process: the thread looks
// at its stop flag at least this often.
constexpr int kChangeWaitMs = 250;
constexpr int kBacklog = 64;

// Adds one to an eventfd counter, which makes the descriptor readable for epoll. The result can be
// ignored: a non-blocking write fails for a full counter only, and the descriptor is readable then
// anyway.
void Signal(int fd)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

// Resets an eventfd or timerfd so that level-triggered epoll stops reporting it. The descriptor
// must be non-blocking, as the loop ends on the read that finds nothing.
void Drain(int fd)
{
    uint64_t value;
    while (read(fd, &value, sizeof value) > 0) {
    }
}

// Setting -1 makes a second call harmless; the number may belong to another descriptor by then.
void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

// By default only clients running under the same effective user as this process are accepted.
COverlayPipeServer::Settings::Settings() : peerUid(geteuid()) {}

COverlayPipeServer::COverlayPipeServer(Hooks hooks, Settings settings)
    : m_hooks(std::move(hooks)), m_settings(std::move(settings))
{
    if (m_settings.path.empty())
        m_settings.path = plat::MessagePipePath(kPipeName);
    if (m_settings.changeEvent.empty())
        m_settings.changeEvent = kChangeEventName;
}

// Acquires the event, the socket and the descriptors first and starts the two threads only when
// all are there. Returns 0 or an errno value; after a failure CloseAll releases whatever was
// opened, so Start can be tried again.
int COverlayPipeServer::Start()
{
    if (IsRunning())
        return EBUSY;
    if (!m_changeEvent.Create(m_settings.changeEvent, false))
        return EIO;
    m_listenFd = plat::ListenMessagePipe(m_settings.path, kBacklog);
    int err = m_listenFd < 0 ? errno : 0;
    if (err == 0) {
        m_epollFd = epoll_create1(EPOLL_CLOEXEC);
        m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_changeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_epollFd < 0 || m_wakeFd < 0 || m_changeFd < 0 || m_timerFd < 0)
            err = errno;
    }
    if (err == 0) {
        m_listening = false;
        RebuildWaitSet();
        // RebuildWaitSet returns nothing; a negative descriptor is its sign of failure.
        if (m_epollFd < 0)
            err = EIO;
    }
    if (err != 0) {
        TANSY_LOG(LOG_ERROR, "overlay pipe %s not served: %s", m_settings.path.c_str(), strerror(err));
        CloseAll();
        return err;
    }
    // Cleared before the threads start, or after an earlier Stop both loops would end at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    m_changeThread = std::thread([this] { WaitForChanges(); });
    m_running = true;
    return 0;
}

// Refuses new calls, wakes both threads, joins them and only then closes the descriptors they use.
// It must not be called from either thread, which would be joining itself.
void COverlayPipeServer::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        // No Post signals the wake-up descriptor after this.
        std::lock_guard<std::mutex> lock(m_postLock);
        m_running = false;
    }
    m_stop = true;
    // The service thread may sleep in epoll_wait without a timeout, so the flag alone would not
    // end it.
    Signal(m_wakeFd);
    m_changeEvent.Set();
    m_thread.join();
    m_changeThread.join();
    CloseAll();
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        m_posted.clear();
    }
    m_cache.clear();
}

void COverlayPipeServer::CloseAll()
{
    for (int fd : m_clients)
        close(fd);
    m_clients.clear();
    m_clientCount = 0;
    // A valid listening descriptor means this server made the socket; when listening failed, the
    // path may belong to another server and stays.
    if (m_listenFd >= 0)
        unlink(m_settings.path.c_str());
    CloseFd(m_listenFd);
    CloseFd(m_epollFd);
    CloseFd(m_wakeFd);
    CloseFd(m_changeFd);
    CloseFd(m_timerFd);
    m_changeEvent.Close();
}

// Queues a call for the service thread; false means the server is not running and the call is not
// kept. The running test and the signal share the lock with Stop, so the wake-up descriptor is
// still open when it is written.
bool COverlayPipeServer::Post(std::function<void()> call)
{
    std::lock_guard<std::mutex> lock(m_postLock);
    if (!m_running)
        return false;
    m_posted.push_back(std::move(call));
    Signal(m_wakeFd);
    return true;
}

// Looks the path up on the service thread, the only one that uses the cache while the server runs,
// so the cache needs no lock. It tries "/a/b", then "/a/b/", and gives -1 when neither is present
// or the server is not running. Calling it from the service thread, including a hook, would wait
// for a call that thread can no longer run.
int COverlayPipeServer::CachedSyncState(const std::string& path)
{
    // The answer is written before the promise is kept; a call dropped by Stop leaves it at -1.
    auto state = std::make_shared<int>(-1);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> answered = done->get_future();
    if (!Post([this, path, state, done] {
            for (const std::string& key : {path, path + "/"}) {
                if (const auto it = m_cache.find(key); it != m_cache.end()) {
                    *state = it->second.SYNCSTATE;
                    break;
                }
            }
            done->set_value();
        }))
        return -1;
    answered.wait();
    return *state;
}

// Builds the new rows aside and swaps them in. Without a database the cache becomes empty, and
// states loaded earlier are not kept.
void COverlayPipeServer::ReloadCache()
{
    LocalRowCache fresh;
    std::vector<std::string> syncPaths = m_hooks.syncPaths ? m_hooks.syncPaths() : std::vector<std::string>{};
    if (IDatabase* db = m_hooks.database ? m_hooks.database() : nullptr) {
        std::vector<tagSyncDirRow> bindings;
        db->GetSyncDirMaps(bindings);
        db->LoadLocalItemsOfDirs(fresh, bindings);
    }
    // A fresh cache each time: rows the engine deleted must not keep their old states.
    m_cache.swap(fresh);
    m_syncPaths.swap(syncPaths);
    ArmCacheTimer();
}

// The timer fires once, and each reload arms it anew, so the interval counts from the last reload
// whatever caused it. 1500 ms become 1 s and 500000000 ns; a setting of 0 disarms the timer.
void COverlayPipeServer::ArmCacheTimer()
{
    itimerspec spec{};
    const auto ms = m_settings.cacheRefresh.count();
    spec.it_value.tv_sec = ms / 1000;
    spec.it_value.tv_nsec = (ms % 1000) * 1000000;
    timerfd_settime(m_timerFd, 0, &spec, nullptr);
}

// Turns the named event into a readable descriptor, so that the service thread can wait for it
// together with its sockets. The flag is tested again after the wait, because Stop sets the same
// event.
void COverlayPipeServer::WaitForChanges()
{
    while (!m_stop) {
        if (m_changeEvent.Wait(kChangeWaitMs) && !m_stop)
            Signal(m_changeFd);
    }
}

bool COverlayPipeServer::AddToWaitSet(int fd, uint32_t events)
{
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    return epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void COverlayPipeServer::RebuildWaitSet()
{
    CloseFd(m_epollFd);
    m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (m_epollFd < 0) {
        TANSY_LOG(LOG_ERROR, "overlay pipe: epoll_create1 failed: %s", strerror(errno));
        return;
    }
    AddToWaitSet(m_wakeFd, EPOLLIN);
    AddToWaitSet(m_changeFd, EPOLLIN);
    AddToWaitSet(m_timerFd, EPOLLIN);
    // Registered without events and switched on by SetListening below. m_listening has to be false
    // to match, or SetListening would see no change and return before enabling the listener.
    AddToWaitSet(m_listenFd, 0);
    for (int fd : m_clients)
        AddToWaitSet(fd, EPOLLIN | EPOLLRDHUP);
    m_listening = false;
    SetListening(m_clients.size() < kMaxClients);
}

// Turns accepting off while no client can be taken. The wait is level-triggered, so a connection
// left in the backlog would otherwise wake the loop again and again.
void COverlayPipeServer::SetListening(bool on)
{
    if (on == m_listening)
        return;
    epoll_event ev{};
    ev.events = on ? static_cast<uint32_t>(EPOLLIN) : 0u;
    ev.data.fd = m_listenFd;
    epoll_ctl(m_epollFd, EPOLL_CTL_MOD, m_listenFd, &ev);
    m_listening = on;
}

void COverlayPipeServer::Run()
{
    // Loaded before the first wait, so the first client is already answered from the database
    // rows.
    ReloadCache();
    CRefreshBurst burst(m_settings.burst);
    // Room for each client and the four own descriptors (wake-up, change, timer, listener), with
    // one entry to spare.
    epoll_event events[kMaxClients + 5];
    while (!m_stop) {
        int timeoutMs = -1;
        if (const auto deadline = burst.Deadline()) {
            // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a run of zero
            // timeouts; a deadline already past gives 0.
            const auto left = *deadline - CRefreshBurst::Clock::now();
            timeoutMs = static_cast<int>(
                std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        const int n = epoll_wait(m_epollFd, events, static_cast<int>(std::size(events)), timeoutMs);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            TANSY_LOG(LOG_ERROR, "overlay pipe: wait failed: %s; the wait set is rebuilt", strerror(errno));
            RebuildWaitSet();
            continue;
        }
        // Asked after a timeout too, when n is 0: that is how a refresh held back by the burst is
        // carried out at its deadline.
        if (burst.OnWake(CRefreshBurst::Clock::now()))
            RefreshAfterChanges();
        for (int i = 0; i < n && !m_stop; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wakeFd) {
                // Drained before the queue is taken. A call posted in between is either in this
                // batch or leaves the descriptor readable for the next round; the other order
                // could lose its wake-up.
                Drain(m_wakeFd);
                RunPosted();
            } else if (fd == m_changeFd) {
                Drain(m_changeFd);
                if (burst.OnChange(CRefreshBurst::Clock::now()))
                    RefreshAfterChanges();
            } else if (fd == m_timerFd) {
                Drain(m_timerFd);
                ReloadCache();
            } else if (fd == m_listenFd) {
                AcceptClients();
            } else if (m_clients.count(fd)) {
                Serve(fd, events[i].events);
            }
        }
    }
}

// The cache comes first, so that views asking again after the refresh get the new states. The hook
// runs on the service thread, and clients wait until it returns.
void COverlayPipeServer::RefreshAfterChanges()
{
    ReloadCache();
    if (m_hooks.refreshViews)
        m_hooks.refreshViews();
}

void COverlayPipeServer::RunPosted()
{
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        // The calls run without the lock, so one of them may use Post itself; what it adds runs in
        // a later round.
        calls.swap(m_posted);
    }
    for (auto& call : calls)
        call();
}

void COverlayPipeServer::AcceptClients()
{
    while (m_clients.size() < kMaxClients) {
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN) {
                // Out of descriptors or the like: wait for a client to leave rather than spin.
                TANSY_LOG(LOG_ERROR, "overlay pipe: accept failed: %s", strerror(errno));
                SetListening(false);
            }
            return;
        }
        uid_t uid = 0;
        // A client of another user is closed unanswered. Joining the wait set comes before
        // m_clients, so a client that could not be watched is not counted.
        if (!plat::endpoint::PeerUid(fd, uid) || uid != m_settings.peerUid ||
            !AddToWaitSet(fd, EPOLLIN | EPOLLRDHUP)) {
            close(fd);
            continue;
        }
        m_clients.insert(fd);
        m_clientCount = m_clients.size();
    }
    // Reached when the limit is full; DropClient turns listening on again.
    SetListening(false);
}

// Answers each message waiting on the connection, one reply per request, until a read would block.
// Requests sent just before a hang-up are still read first.
void COverlayPipeServer::Serve(int fd, uint32_t events)
{
    const bool hangUp = (events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) != 0;
    const OverlayContext context{m_cache, m_syncPaths, m_hooks.isFiltered};
    for (;;) {
        char buffer[kRequestBytes];
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // With MSG_TRUNC the full length of a longer message is returned and its rest discarded.
        const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // An empty read on a connection that hung up is its end; else an empty request.
        if (n < 0 || (n == 0 && hangUp)) {
            DropClient(fd);
            return;
        }
        const size_t length = static_cast<size_t>(n);
        // A message that fills the buffer or was cut off is answered with OVERLAY_NONE without
        // being parsed, which keeps the view within the buffer.
        const int state = length >= kRequestBytes ? OVERLAY_NONE
                                                  : CheckTaskStateRequest(std::string_view(buffer, length),
                                                                          kRequestBytes, context);
        // Sent least significant byte first whatever the machine's byte order: a state of 5 goes
        // out as 05 00 00 00.
        const uint32_t value = static_cast<uint32_t>(state);
        const unsigned char reply[4] = {
            static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        // The send does not wait, so a client that leaves its replies unread is dropped instead of
        // holding up the others. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        if (send(fd, reply, sizeof reply, MSG_DONTWAIT | MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof reply)) {
            DropClient(fd);
            return;
        }
    }
}

// The descriptor leaves the wait set before it is closed, and the caller must not use it
// afterwards. The freed place also ends a pause in accepting, whether the limit or a failed accept
// caused it.
void COverlayPipeServer::DropClient(int fd)
{
    epoll_ctl(m_epollFd, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    m_clients.erase(fd);
    m_clientCount = m_clients.size();
    SetListening(true);
}
