// CNetTrackLoop: epoll over rtnetlink, a timerfd and an eventfd, on the tracker's thread.
#include "inc/NetTrack/NetTrackLoop.h"

#include "inc/NetTrack/NetlinkBatch.h"

#include "service/Log.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// Runs one tracking run on a single thread that sleeps in epoll until a netlink change, a due
// timer or a stop arrives. Open must succeed before Run, because it creates the descriptors Run
// waits on. Dispatch hands each event to the logic, and the logic calls back into ArmCheck,
// CancelCheck and Pause to schedule its next step. A descriptor member of -1 means closed; for the
// netlink socket it also switches the timer to reopening attempts. Stop may come from another
// thread and works through m_stop plus a write to the eventfd.
constexpr const char* kThreadName = "IInetTracker::NetTrackThread";

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    // The -1 makes a second close harmless and lets other methods see that the descriptor is gone.
    fd = -1;
}

bool Watch(int epoll, int fd)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

// Logs the failed call and returns its errno (writing the log may change errno).
int LogErrno(const char* what)
{
    // Taken before the logging call can change it. A zero becomes EIO, so a failed step in Open is
    // never reported as 0, which means success.
    const int error = errno != 0 ? errno : EIO;
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kThreadName, "%s error %d %s", what, error,
                          std::strerror(error));
    return error;
}

} // namespace

// m_logic binds to *m_source, so m_source must stay declared before m_logic in the class. The
// logic's constructor only keeps the reference to this object, which is not fully built yet.
CNetTrackLoop::CNetTrackLoop(std::unique_ptr<INetTrackSource> source, CNetStateSignal& signal,
                             uint64_t generation, std::function<bool()> hasServers,
                             std::function<tagNetTrackSettings()> settings)
    : m_source(std::move(source)), m_logic(*m_source, *this, signal, generation),
      m_hasServers(std::move(hasServers)), m_settings(std::move(settings))
{
}

CNetTrackLoop::~CNetTrackLoop()
{
    CloseNetlink();
    CloseFd(m_timer);
    CloseFd(m_wake);
    CloseFd(m_epoll);
}

// A failure part-way leaves the descriptors created so far open; the destructor closes them.
int CNetTrackLoop::Open()
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0)
        return LogErrno("epoll_create1");
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0 || !Watch(m_epoll, m_wake))
        return LogErrno("eventfd");
    m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timer < 0 || !Watch(m_epoll, m_timer))
        return LogErrno("timerfd_create");
    if (!OpenNetlink())
        return EIO;
    return 0;
}

// Also called later to replace a failed socket. On failure m_netlink is -1 again, which is what
// Dispatch and OnTimerDue test to decide on another attempt.
bool CNetTrackLoop::OpenNetlink()
{
    m_netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_netlink < 0) {
        LogErrno("socket(NETLINK_ROUTE)");
        return false;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Binding with these groups subscribes the socket to link, IPv4 address and IPv6 address
    // notifications; without them the kernel would send it no changes.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (bind(m_netlink, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        !Watch(m_epoll, m_netlink)) {
        LogErrno("bind(NETLINK_ROUTE)");
        CloseFd(m_netlink);
        return false;
    }
    return true;
}

void CNetTrackLoop::CloseNetlink()
{
    // Closing removes it from the epoll set as well.
    CloseFd(m_netlink);
}

void CNetTrackLoop::Run()
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, kThreadName,
                          "Create thread NetTrackThread, ThreadID[%lu]",
                          static_cast<unsigned long>(gettid()));
    if (!m_stop) {
        try {
            // Netlink reports only changes, so the present addresses have to be read once. The
            // socket was bound in Open, so a change during this read waits in its queue.
            m_logic.OnAddressChange();
        } catch (...) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kThreadName, "Exception Error %s",
                                  kThreadName);
        }
    }
    constexpr int kMaxEvents = 4;
    epoll_event events[kMaxEvents];
    while (!m_stop) {
        // There is no timeout, so a stop gets through only because Stop writes to the eventfd.
        const int ready = epoll_wait(m_epoll, events, kMaxEvents, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // Only a broken descriptor set fails here; nothing would ever wake this run again.
            LogErrno("epoll_wait");
            break;
        }
        // m_stop is tested between events because one step can last through several probes, and
        // the rest of the batch is pointless after a stop.
        for (int i = 0; i < ready && !m_stop; ++i)
            Dispatch(events[i].data.fd);
        if (!m_stop)
            CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, kThreadName,
                                  "NetTrackThread thread of wait event succ");
    }
    m_ended.Set();
}

void CNetTrackLoop::Dispatch(int fd)
{
    try {
        if (fd == m_wake) {
            // Reading resets the eventfd counter. The watch is level-triggered, so an unread
            // counter would make epoll_wait return again at once.
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(m_wake, &count, sizeof(count));
        } else if (fd == m_timer) {
            OnTimerDue();
        } else if (fd == m_netlink && DrainNetlink()) {
            // A negative m_netlink here means DrainNetlink has just closed the socket. The new one
            // is opened before the addresses are read, so later changes are queued on it. If that
            // fails, the timer armed by RequeryLater brings OnTimerDue to try again.
            if (m_netlink < 0 && !OpenNetlink())
                m_logic.RequeryLater();
            else
                m_logic.OnAddressChange();
        }
    } catch (const std::exception& e) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kThreadName, "Exception Error %s: %s",
                              kThreadName, e.what());
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kThreadName, "Exception Error %s", kThreadName);
    }
}

// Reads until the socket would block, so a burst of notifications leads to one address step
// instead of one for each message.
bool CNetTrackLoop::DrainNetlink()
{
    bool changed = false;
    // The alignment is a precondition of NetlinkBatchChangesAddresses, which reads the headers in
    // place.
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t n =
            recvfrom(m_netlink, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return changed;
            if (errno == ENOBUFS)
                return true; // notifications were lost: read the addresses again
            // The socket is unusable: a fresh one (or the timer's retries) takes over.
            LogErrno("recvfrom(NETLINK_ROUTE)");
            CloseNetlink();
            return true;
        }
        // Only the kernel speaks for the interfaces.
        if (from.nl_pid != 0)
            continue;
        if (NetlinkBatchChangesAddresses(buffer, static_cast<size_t>(n)))
            changed = true;
    }
}

void CNetTrackLoop::OnTimerDue()
{
    uint64_t expirations = 0;
    // An earlier event of the same epoll batch may have armed or cancelled the timer. That clears
    // the expiry, and the non-blocking read then gives EAGAIN.
    if (read(m_timer, &expirations, sizeof(expirations)) < 0 && errno == EAGAIN)
        return; // re-armed or cancelled since it woke the loop
    if (m_netlink < 0) {
        // Without notifications the addresses are read on every retry until a socket opens again;
        // changes may have passed unseen meanwhile.
        if (OpenNetlink())
            m_logic.OnAddressChange();
        else
            m_logic.RequeryLater();
        return;
    }
    m_logic.OnTimer(m_settings(), m_hasServers());
}

void CNetTrackLoop::ArmCheck(std::chrono::milliseconds delay)
{
    if (m_timer < 0)
        return;
    // A zero it_value would disarm the timerfd instead of firing it at once, so the shortest delay
    // is 1 ms. A delay of 2500 ms becomes 2 s and 500000000 ns. The interval stays zero, so the
    // timer fires once and each check has to arm the next.
    const auto ms = std::max<long long>(delay.count(), 1);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    due.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    if (timerfd_settime(m_timer, 0, &due, nullptr) != 0)
        LogErrno("timerfd_settime");
}

void CNetTrackLoop::CancelCheck()
{
    if (m_timer < 0)
        return;
    // An all-zero setting disarms the timer.
    const itimerspec off{};
    timerfd_settime(m_timer, 0, &off, nullptr);
}

bool CNetTrackLoop::Pause(std::chrono::milliseconds delay)
{
    // The stop signal stays unread here, so Run still sees it afterwards.
    const auto deadline = std::chrono::steady_clock::now() + delay;
    while (!m_stop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd wake{m_wake, POLLIN, 0};
        // The cap keeps the value within poll's int argument; a longer delay simply takes more
        // rounds.
        poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    }
    return false;
}

void CNetTrackLoop::Stop()
{
    // Set before the write, so a thread woken by the eventfd already finds m_stop true.
    m_stop = true;
    const uint64_t one = 1;
    if (m_wake >= 0) {
        [[maybe_unused]] const ssize_t n = write(m_wake, &one, sizeof(one));
    }
}

bool CNetTrackLoop::WaitEnded(int timeoutMs)
{
    return m_ended.Wait(timeoutMs);
}
