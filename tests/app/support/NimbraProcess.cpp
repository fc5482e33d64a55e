// Running the program from a test (NimbraProcess.h).
#include "NimbraProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Redirects the test process's own environment into a temporary home, then forks and executes the
// program with a copy of that environment. A NimbraHome therefore has to exist before Start for
// the program to land in it. The child's pid is the only state kept between Start, WaitExit and
// Kill9, and -1 means there is no child to wait for or kill.
extern char** environ;

namespace apptest {

namespace {

// Variable and folder below the home; an empty folder name stands for the home itself. MainLog
// relies on the "Documents" entry.
const char* const kFolders[][2] = {
    {"HOME", ""},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_DOCUMENTS_DIR", "Documents"},
    {"XDG_RUNTIME_DIR", "run"},
};

} // namespace

NimbraHome::NimbraHome()
{
    for (const auto& folder : kFolders) {
        const std::string path = *folder[1] ? m_dir.File(folder[1]) : m_dir.Path();
        mkdir(path.c_str(), 0700);
        const char* old = std::getenv(folder[0]);
        m_saved.emplace_back(folder[0], old ? old : "");
        setenv(folder[0], path.c_str(), 1);
    }
}

NimbraHome::~NimbraHome()
{
    for (const auto& [name, value] : m_saved)
        setenv(name.c_str(), value.c_str(), 1);
}

std::string NimbraHome::MainLog() const
{
    return testsupport::ReadFile(m_dir.File("Documents/Tansy/log/Tansy.log"));
}

std::vector<std::string> NimbraHome::AllFiles() const
{
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(m_dir.Path(), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path().string());
    return files;
}

NimbraProcess::~NimbraProcess()
{
    Kill9();
}

bool NimbraProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> strings{NIMBRA_BINARY};
    strings.insert(strings.end(), args.begin(), args.end());
    // The pointers are taken only once the strings are complete, since a growing vector would move
    // them. execve needs the closing null.
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // The extra entries take the place of the test's own of the same name.
    const auto named = [&env](const std::string& entry) {
        // The name keeps its '=', so an extra "HOME=/x" replaces "HOME=..." but leaves
        // "HOMEPAGE=..." alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    };
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        if (!named(*e))
            envStrings.emplace_back(*e);
    if (!std::getenv("QT_QPA_PLATFORM"))
        envStrings.emplace_back("QT_QPA_PLATFORM=offscreen");
    // A signed-in start opens the cloud drive in the shell host: no host window outlives the test.
    if (!std::getenv("TANSY_SHELL_HOST"))
        envStrings.emplace_back("TANSY_SHELL_HOST=");
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (getppid() != parent)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // True means only that the fork succeeded; a failed execve shows later as exit status 127.
    return m_pid > 0;
}

std::optional<int> NimbraProcess::WaitExit(std::chrono::milliseconds deadline)
{
    if (m_pid <= 0)
        return std::nullopt;
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, deadline);
    if (!ended)
        return std::nullopt;
    // The child is reaped and its pid may be reused, so a later Kill9 must not signal it.
    m_pid = -1;
    // Exit code 3 gives 3; death by SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void NimbraProcess::Kill9()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie.
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace apptest
