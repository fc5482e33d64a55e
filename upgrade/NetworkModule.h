// CNetworkModule: fetches one HTTP(S) URL into one local file over libcurl, with the transport's CA
// bundle and proxy settings, in one of two modes:
//   plain      the body is the file (the new-version document);
//   resumable  the file begins with the 460-byte state header (DownloadState.h) that records how far
//              the transfer got; a later call goes on from there with "Range:bytes=done-total".
// Transport failures (no connection, a cut body, a stall) are retried a bounded number of times with a
// doubling pause, and the first one of a module runs the network diagnosis (fixed tools, their output
// in Route.log). Any HTTP status but 200 and 206 ends the call at once.
//
// A 200 answer to a ranged request (a server that ignores ranges) starts the payload again from its
// first byte. Every block is reported to the program's download window as the text
// "name,version,done,total" and, with the progress switch on, to the module's progress sink as a copy.
#pragma once

#include "platform/endpoint/CopyData.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

struct tagUpgradeProgress
{
    std::string fileName;
    std::string version;
    int total = 0;
    int done = 0;
};

// The program's download window: the endpoint the progress text goes to, found by its title as the
// program's other top-level windows are.
inline constexpr const char* DOWNLOAD_WINDOW_CLASS = plat::kTopLevelWindowClass;
inline constexpr char DOWNLOAD_WINDOW_TITLE[] = "正在下载";

class CNetworkModule
{
public:
    // An empty proxy host: the transport's proxy settings. A port of 0 leaves the proxy's port to the
    // host text (or libcurl's default).
    CNetworkModule(const char* proxyHost, int proxyPort, const char* proxyUser, const char* proxyPassword);
    virtual ~CNetworkModule();
    CNetworkModule(const CNetworkModule&) = delete;
    CNetworkModule& operator=(const CNetworkModule&) = delete;

    // 1 when the body was received to its end (resumable: the header then holds done equal to total),
    // 0 on failure. Blocking, on the caller's thread.
    static int Download(const char* url, const char* path, CNetworkModule* module, bool resume);

    // Appends the time, then the output of `ip addr`, `ping -c 4 <host>` and `traceroute <host>` (when
    // present) to Route.log in the log folder; the host is the URL's, used only when it is a host name or
    // an IP address. Nothing is written to run later; no shell is involved.
    void DiagnoseNetwork(const char* url);
    // Sends "name,version,done,total" to the program's download window, when one is open.
    void NotifyProgress(int done, int total);

    void SetVersion(const std::string& version) { m_version = version; }
    std::string GetVersion() const { return m_version; }
    void SetFileName(const std::string& name) { m_fileName = name; }
    const std::string& GetFileName() const { return m_fileName; }

    // The process-wide progress switch (off at start): the upgrader's download thread turns it on.
    static void SetProgressSwitch(bool on);
    // Where progress records go while the switch is on (the upgrader's window); each call gets a copy.
    void SetProgressSink(std::function<void(const tagUpgradeProgress&)> sink) { m_sink = std::move(sink); }

    // Attempts of one Download after transport failures, and the first pause between them (doubling,
    // at most 8 times the first). Defaults: 5 attempts, 30 s.
    void SetRetry(int attempts, int firstPauseMs);
    // Whether a transport failure runs the diagnosis (once per module). Default on.
    void SetDiagnosis(bool on) { m_diagnose = on; }
    // Ends a running Download (and its pauses) as failed; later calls fail at once.
    void Cancel();

    // The folder Route.log goes to: <documents>/Tansy/log/LogPath (created).
    static std::string GetLogFolder();

private:
    enum class EOutcome
    {
        Done,
        Failed,    // no retry: a refused status, a file that cannot be written, a refused peer
        Transient, // retried: no connection, a cut or stalled body
    };
    class CTransfer;

    EOutcome TryOnce(const std::string& url, const std::string& path, bool resume);
    bool WaitBeforeRetry(int pauseMs);

    std::string m_proxyHost;
    int m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::string m_version;
    std::string m_fileName;
    std::function<void(const tagUpgradeProgress&)> m_sink;
    int m_attempts = 5;
    int m_firstPauseMs = 30000;
    bool m_diagnose = true;
    bool m_diagnosed = false;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
};
