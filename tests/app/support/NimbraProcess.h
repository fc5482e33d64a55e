// Test helpers that run the program as a person would start it: NimbraHome gives a test a home of its
// own (HOME and the XDG folders, set for the test process too, so that the test reaches the program's
// endpoints, locks, registry and logs), and NimbraProcess starts the built program there, offscreen,
// and waits for it to end, or ends it.
//
// Every wait is a deadline on a condition; nothing here measures how long the program took. A program
// still running when its NimbraProcess goes away is killed, and it dies with the test's thread too
// (PR_SET_PDEATHSIG).
#pragma once

#include "support/TempDir.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace apptest {

class NimbraHome
{
public:
    NimbraHome();
    ~NimbraHome();
    const std::string& Path() const { return m_dir.Path(); }
    // <Documents>/Tansy/log/Tansy.log and everything written below the home, as text.
    std::string MainLog() const;
    std::vector<std::string> AllFiles() const;

private:
    testsupport::TempDir m_dir;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

class NimbraProcess
{
public:
    NimbraProcess() = default;
    ~NimbraProcess();
    NimbraProcess(const NimbraProcess&) = delete;
    NimbraProcess& operator=(const NimbraProcess&) = delete;

    // Starts the program with the arguments and extra environment entries ("NAME=value").
    bool Start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});
    pid_t Pid() const { return m_pid; }
    // The exit status when the program ended by the deadline (-signal when a signal ended it).
    std::optional<int> WaitExit(std::chrono::milliseconds deadline);
    void Kill9();

private:
    pid_t m_pid = -1;
};

// Polls the condition until it holds or the deadline passes. The deadline only bounds a hang: a
// sanitized program start with its sign-in took over 30 s on a machine running 16 tests at once.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(90))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace apptest
