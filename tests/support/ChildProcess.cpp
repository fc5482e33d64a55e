/*
 * Runs one program at a time by fork and execve, with the process id as the only state: a positive
 * id means a child not yet reaped, -1 means none. Start builds the argument and environment arrays
 * before the fork, because the child may not allocate memory between fork and exec. WaitExit and
 * Kill9 reap the child and set the id back to -1, and the destructor goes through Kill9. Start
 * overwrites the id, so an earlier child must be reaped first.
 */
#include "support/ChildProcess.h"

#include "support/Waiting.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

ChildProcess::~ChildProcess()
{
    Kill9();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& outputFile)
{
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // An extra entry replaces the inherited one of its name (getenv would find the first of two).
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The name keeps its '=', so an extra "HOME=/x" replaces "HOME=/root" but not
        // "HOMEDIR=/y".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : env)
            replaced = replaced || extra.compare(0, name.size(), name) == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int output = -1;
    if (!outputFile.empty()) {
        output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (output < 0)
            return false;
    }
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl took effect sends no death signal, so the changed parent
        // id is checked too.
        if (getppid() != parent)
            _exit(127);
        if (output >= 0) {
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        // The test may block signals for its own threads; the child starts with none blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (output >= 0)
        ::close(output);
    // True means only that the fork worked; a program that could not be executed shows as exit
    // status 127 in WaitExit.
    return m_pid > 0;
}

bool ChildProcess::Signal(int signal) const
{
    return m_pid > 0 && ::kill(m_pid, signal) == 0;
}

std::optional<int> ChildProcess::WaitExit(std::chrono::milliseconds deadline)
{
    if (m_pid <= 0)
        return std::nullopt;
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs. After a time-out the id stays, so the
    // caller can wait again or kill.
    const bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, deadline);
    if (!ended)
        return std::nullopt;
    m_pid = -1;
    // An exit(3) gives 3, a death by SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void ChildProcess::Kill9()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

} // namespace testsupport
