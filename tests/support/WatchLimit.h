// Runs a piece of a test where inotify watches are scarce: in a child process inside a user namespace of
// its own, whose watch limit (unlike the machine's) a test may lower.
#pragma once

#include <functional>

namespace testsupport {

// Runs fn in the child with an inotify watch limit of `watches`; returns fn's result as the child's exit
// code, 77 when no such namespace can be set up here (the caller skips), -1 when the child died.
// fn runs in a forked copy of the test: it reports through its result, not through test assertions.
int InUserNamespaceWithWatchLimit(int watches, const std::function<int()>& fn);

} // namespace testsupport
