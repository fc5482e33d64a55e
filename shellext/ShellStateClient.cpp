// The overlay-state client (ShellStateClient.h).
#include "ShellStateClient.h"

#include "ShellExConst.h"
#include "StatePipeWire.h"
#include "SyncDirList.h"

#include "platform/core/TextCodec.h"
#include "platform/endpoint/MessagePipe.h"
#include "platform/registry/RegKey.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr size_t kMaxInstallChars = 4096;
// One byte more than an answer has, so that a longer answer shows as longer (the socket cuts a message
// to the buffer without a word).
constexpr size_t kReplyBuffer = 5;

// Only A to Z change, whatever the locale; bytes of multi-byte UTF-8 characters pass through as
// they are.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The asking thread's connection to the pipe; closed when the thread ends.
plat::MessagePipeClient& ThreadPipe()
{
    // One connection per thread means a question and its answer need no lock and cannot mix with
    // those of another thread.
    thread_local plat::MessagePipeClient pipe;
    return pipe;
}

// An unknown state gives null, which GetStateIconPath turns into an empty text.
const char* IconFileOf(int state)
{
    switch (state) {
    case -1: return "SynDirFlag.ico";
    case 0: return "SynStop16.ico";
    case 1: return "Syning16.ico";
    case 2: return "SynOK16.ico";
    case 3: return "SynException16.ico";
    case 4: return "SynWaiting16.ico";
    default: return nullptr;
    }
}

} // namespace

bool IsExplorerHost()
{
    char exe[4096];
    // readlink writes no terminator, so its return value is the only valid length and the string
    // below is built from it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    const std::string path(exe, static_cast<size_t>(n));
    const char* wanted = std::getenv(shellex::kShellHostEnv);
    // A variable that is set but empty counts as unset.
    const std::string host = wanted && *wanted ? wanted : shellex::kShellHostProgram;
    // Only the file name is compared, without regard to ASCII case: "/opt/x/tansyhost" matches
    // "TansyHost". With no "/" at all, npos + 1 wraps to 0 and the whole text is taken.
    return Lower(path.substr(path.find_last_of('/') + 1)) == Lower(host);
}

CShellStateClient::CShellStateClient()
{
    // The result is dropped: after a failure the object still exists, IsInitialised stays false
    // and the questions answer negatively until a later Init succeeds.
    Init();
}

CShellStateClient::~CShellStateClient()
{
    Term();
}

bool CShellStateClient::Init()
{
    // The flag goes up before anything is loaded because ReloadSyncDirs below checks it and would
    // otherwise store an empty list. The exchange also lets just one caller do the loading.
    if (m_initialised.exchange(1) == 1)
        return true;
    plat::RegKey key;
    std::string setup;
    if (key.Open(plat::RegHive::LocalMachine, shellex::kTansyKey) != plat::kErrorSuccess ||
        key.QueryString(shellex::kSetupValue, setup, kMaxInstallChars) != plat::kErrorSuccess) {
        // Lowered again so that a later Init makes a new attempt instead of returning true at
        // once.
        m_initialised.store(0);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_installDir = setup;
        // The separator is added only when missing: "/opt/t" and "/opt/t/" both give
        // "/opt/t/Nimbra".
        m_mainProgram = setup + (!setup.empty() && setup.back() == '/' ? "" : "/") + shellex::kMainProgram;
    }
    // Called after the guard's scope has ended, since it takes m_lock itself and a std::mutex must
    // not be locked twice by one thread.
    ReloadSyncDirs();
    return true;
}

void CShellStateClient::Term()
{
    {
        // This guard has its own scope so that m_syncedLock is free again before m_lock is taken
        // below; the two are never held together, which rules out a lock-order deadlock.
        std::lock_guard<std::mutex> guard(m_syncedLock);
        m_syncedPaths.clear();
    }
    m_initialised.store(0);
    std::lock_guard<std::mutex> guard(m_lock);
    m_syncDirs.clear();
}

bool CShellStateClient::ReloadSyncDirs()
{
    std::vector<std::string> folders;
    const bool ok = IsInitialised();
    // The registry is read before m_lock is taken, so readers do not wait for it. Pieces under two
    // characters, such as a lone "/", are dropped. When the client is not initialised the list
    // becomes empty.
    if (ok)
        folders = shellex::SplitSyncDirPath(shellex::ReadSyncDirPath(), 2);
    // Replaced as a whole: a question sees the old list or the new one, never a part.
    std::lock_guard<std::mutex> guard(m_lock);
    m_syncDirs = std::move(folders);
    return ok;
}

bool CShellStateClient::IsInSyncDir(std::string_view path)
{
    if (!IsInitialised())
        return false;
    // Must come before the guard, as the reload locks m_lock itself. Its result is not needed:
    // whatever list is now stored decides.
    ReloadSyncDirs();
    std::lock_guard<std::mutex> guard(m_lock);
    return std::any_of(m_syncDirs.begin(), m_syncDirs.end(),
                       [&](const std::string& folder) { return shellex::IsBelowFolder(folder, path); });
}

bool CShellStateClient::IsSyncDirRoot(std::string_view path)
{
    if (!IsInitialised())
        return false;
    ReloadSyncDirs();
    std::lock_guard<std::mutex> guard(m_lock);
    // Exact comparison: for a stored "/home/a", the path "/home/a/" is not a root.
    return std::find(m_syncDirs.begin(), m_syncDirs.end(), path) != m_syncDirs.end();
}

int CShellStateClient::QueryItemState(std::string_view path, int state)
{
    if (!IsInitialised())
        return -1;
    using Clock = std::chrono::steady_clock;
    // One deadline covers the connect, the exchange and the retry. With 3000 ms, a connect that
    // takes 1000 leaves 2000 for the answer; remaining() stops at 0 and never goes negative.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_waitMs.load());
    const auto remaining = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    };
    plat::MessagePipeClient& pipe = ThreadPipe();
    const std::string request = shellex::StateRequest(path);
    // A connection kept from an earlier question may find the GUI program restarted: it is opened
    // again once within the same question.
    for (bool fresh = false;;) {
        if (!pipe.IsOpen()) {
            if (pipe.Connect(plat::MessagePipePath(shellex::kStatePipeName), remaining()) != 0)
                return -1;
            // Marks a connection opened within this question. A reset on such a connection ends
            // the question, so the loop runs at most twice.
            fresh = true;
        }
        std::string reply;
        const int rc = pipe.Transact(request, reply, remaining(), kReplyBuffer);
        int answer = 0;
        // A reply of the wrong length fails here although rc is 0; it then closes the pipe and
        // returns -1 without a retry.
        if (rc == 0 && shellex::ReadStateReply(reply, answer))
            return answer == state ? 1 : 0;
        // No answer: a silent, busy or garbled server gets a new connection at the next question, so no
        // late answer is read as the next question's.
        pipe.Close();
        // Only a reset on a connection kept from an earlier question is retried. Example: the kept
        // pipe gives ECONNRESET, is closed, the loop connects anew and asks again; a second reset
        // finds fresh set and returns -1. A timeout is not retried, as it has used up the wait.
        if (rc != ECONNRESET || fresh)
            return -1;
    }
}

void CShellStateClient::GetStateIconPath(char16_t* buffer, size_t capacity, int state) const
{
    if (!IsInitialised() || !buffer || capacity == 0)
        return;
    const char* file = IconFileOf(state);
    std::string path;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A null file must be replaced here, because appending a null pointer to a string is
        // undefined; the test below then rejects it. The lock covers only the copy of the folder,
        // not the conversion.
        path = m_installDir + "/images/state/" + (file ? file : "");
    }
    const std::u16string wide = plat::TextCodec::Utf8ToUtf16(path);
    // The capacity includes the terminator, so a text of equal size is already too long: a buffer
    // of 260 units takes at most 259.
    if (!file || wide.size() >= capacity) {
        buffer[0] = 0;
        return;
    }
    // The extra unit copies the terminator, which c_str() guarantees.
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
}

std::string CShellStateClient::InstallDir() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_installDir;
}

std::string CShellStateClient::MainProgramPath() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A copy is returned while the lock is held; a reference would let the caller read the text
    // while Init replaces it.
    return m_mainProgram;
}

std::vector<std::string> CShellStateClient::SyncDirs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_syncDirs;
}

void CShellStateClient::SetSynced(const std::string& path, bool synced)
{
    std::lock_guard<std::mutex> guard(m_syncedLock);
    // Adding a listed path or removing an unlisted one changes nothing, which keeps each path in
    // the list once. The search is linear, so its cost grows with the list.
    const auto it = std::find(m_syncedPaths.begin(), m_syncedPaths.end(), path);
    if (synced && it == m_syncedPaths.end())
        m_syncedPaths.push_back(path);
    else if (!synced && it != m_syncedPaths.end())
        m_syncedPaths.erase(it);
}

bool CShellStateClient::IsSynced(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(m_syncedLock);
    return std::find(m_syncedPaths.begin(), m_syncedPaths.end(), path) != m_syncedPaths.end();
}

std::vector<std::string> CShellStateClient::SyncedPaths() const
{
    std::lock_guard<std::mutex> guard(m_syncedLock);
    return m_syncedPaths;
}
