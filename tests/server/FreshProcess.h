// Checks that run in a fresh test process, where no server class has been initialised yet (a class
// stays initialised for the life of a process once its init ran): each failed check is written to
// the child's stderr, and the child's exit code tells the test whether all passed.
#pragma once

#include "support/ServerTestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace servertest {

class CChildChecks
{
public:
    void operator()(bool ok, const char* what)
    {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++m_failures;
        }
    }
    int Failures() const { return m_failures; }

private:
    int m_failures = 0;
};

// A result function that must never run: the child ends at once with code 3 when it does.
template <class Ret> void NeverCalled(int, const Ret&)
{
    std::fputs("a result function was called\n", stderr);
    std::_Exit(3);
}

// Runs checks in a fresh process (death-test style "threadsafe") and expects every one to pass. The
// child removes the process folder itself, since it ends without the environment's clean-up.
inline void ExpectInFreshProcess(void (*checks)(CChildChecks&))
{
    const auto run = [checks] {
        CChildChecks expect;
        checks(expect);
        std::error_code ignored;
        std::filesystem::remove_all(Root(), ignored);
        return expect.Failures() == 0 ? 0 : 1;
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(run()), ::testing::ExitedWithCode(0), "");
}

} // namespace servertest
