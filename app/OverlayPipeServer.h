// COverlayPipeServer: the server of the overlay-state pipe. The file manager's overlay handlers send it
// a path (UTF-16LE, no terminator) and get back the path's overlay state as a 4-byte little-endian int
// (OverlayState.h). One thread serves up to 63 clients over one epoll set and answers every request from
// memory: a cache of the engine's local item rows, built afresh every 15 s, when asked (ReloadCache) and
// after a burst of item changes, after which the views are told to refresh (CRefreshBurst).
//
// The pipe is a SOCK_SEQPACKET socket in the user's private runtime folder (MessagePipe.h); a peer that
// runs as another user is refused. A request of 520 bytes or more (a path too long for the request
// buffer) is answered 5 and the rest of it discarded; a client that breaks off or fails is closed and
// its place freed; a failed wait is logged and the wait set rebuilt. With 63 clients connected, further
// clients wait in the listen queue until one leaves.
//
// The item-change event is the named event the engine sets ("TansyShellEx_Event"); a small thread waits
// on it and wakes the server. Everything else (the clients, the cache, the bursts) belongs to the
// server thread; other threads reach it with Post.
#pragma once

#include "app/OverlayState.h"

#include "platform/core/NamedEvent.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class IDatabase;

class COverlayPipeServer
{
public:
    static constexpr char kPipeName[] = "TansyShellExPipe";
    static constexpr char kChangeEventName[] = "TansyShellEx_Event";
    static constexpr size_t kMaxClients = 63;
    static constexpr size_t kRequestBytes = 520;

    struct Hooks
    {
        // The engine's UI database, or null while it has none (the cache is then empty).
        std::function<IDatabase*()> database;
        // The engine's file filter.
        std::function<bool(const std::string& path)> isFiltered;
        // The bound sync folders, read with each cache build.
        std::function<std::vector<std::string>()> syncPaths;
        // Tells the views to refresh; called on the server thread after a burst of changes.
        std::function<void()> refreshViews;
    };

    struct Settings
    {
        std::string path;        // the socket; empty: MessagePipePath(kPipeName)
        std::string changeEvent; // empty: kChangeEventName
        std::chrono::milliseconds cacheRefresh{15000};
        std::chrono::milliseconds burst{1500};
        uid_t peerUid; // the only user served; the process's own by default
        Settings();
    };

    COverlayPipeServer(Hooks hooks, Settings settings);
    ~COverlayPipeServer() { Stop(); }
    COverlayPipeServer(const COverlayPipeServer&) = delete;
    COverlayPipeServer& operator=(const COverlayPipeServer&) = delete;

    // Builds the cache, starts serving and returns: 0, or the errno of the step that failed (nothing is
    // left running then).
    int Start();
    // Stops the threads and closes every connection; the socket's name is removed.
    void Stop();
    bool IsRunning() const { return m_running.load(); }
    const std::string& Path() const { return m_settings.path; }

    // Runs the call on the server thread, between requests; false when the server is not running.
    bool Post(std::function<void()> call);
    // On the server thread: builds the cache afresh now and re-arms the periodic build.
    void ReloadCache();
    size_t ClientCount() const { return m_clientCount.load(); }
    // The SYNCSTATE of the cached row of a full local path (a file's key, else the folder's); -1 when
    // none is cached or the server does not run. Waits for the server thread: never call it there.
    int CachedSyncState(const std::string& path);

private:
    void Run();
    void WaitForChanges();
    bool AddToWaitSet(int fd, uint32_t events);
    void RebuildWaitSet();
    void ArmCacheTimer();
    void RefreshAfterChanges();
    void RunPosted();
    void AcceptClients();
    void Serve(int fd, uint32_t events);
    void DropClient(int fd);
    void SetListening(bool on);
    void CloseAll();

    Hooks m_hooks;
    Settings m_settings;
    plat::NamedEvent m_changeEvent;
    int m_listenFd = -1;
    int m_epollFd = -1;
    int m_wakeFd = -1;
    int m_changeFd = -1;
    int m_timerFd = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::thread m_changeThread;
    std::mutex m_postLock;
    std::deque<std::function<void()>> m_posted;
    std::set<int> m_clients;
    std::atomic<size_t> m_clientCount{0};
    LocalRowCache m_cache;
    std::vector<std::string> m_syncPaths;
};
