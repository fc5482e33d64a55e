// A program a test runs as a child process, as a person would start it: its own arguments, the test's
// environment with extra entries, standard output and error into a file the test reads. Waits are
// deadlines on conditions. A child still running when its ChildProcess goes away is killed, and it
// dies with the test's thread too (PR_SET_PDEATHSIG).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with the arguments and extra environment entries ("NAME=value"); its standard
    // output and error go to outputFile (created or truncated) when one is named.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, const std::string& outputFile = {});
    pid_t Pid() const { return m_pid; }
    bool Signal(int signal) const;
    // The exit status when the program ended by the deadline (-signal when a signal ended it).
    std::optional<int> WaitExit(std::chrono::milliseconds deadline);
    void Kill9();

private:
    pid_t m_pid = -1;
};

} // namespace testsupport
