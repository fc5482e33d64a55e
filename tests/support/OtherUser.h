// Acting as another local user, for tests of what one user can do to another's names: a forked child
// that switches to the unprivileged user "nobody" (uid and gid 65534) and runs a few system calls
// there. Only root can switch; elsewhere the test skips with the reason (OtherUserSkipReason).
#pragma once

#include <functional>
#include <string>

namespace testsupport {

inline constexpr unsigned kOtherUid = 65534;

// Empty when this process can act as another user, else why not (for GTEST_SKIP).
std::string OtherUserSkipReason();
// Runs act in a child as kOtherUid and returns what it returned (0..255), or -1 when the child could
// not be made or switched. act must keep to plain system calls: the child of a threaded process.
int RunAsOtherUser(const std::function<int()>& act);

} // namespace testsupport
