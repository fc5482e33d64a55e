// A private network namespace for the calling thread, and the few rtnetlink requests a test needs in
// it: a link of its own (a dummy, or a veth pair where the dummy driver is missing), up, with an IPv4
// address added and removed. Threads the calling thread starts meanwhile share the namespace; the scope
// puts the calling thread back into its old namespace at the end, and the namespace goes away with its
// last user.
//
// Needs CAP_SYS_ADMIN and CAP_NET_ADMIN (CI runs the tests as root); Why() says what was refused.
// Without them, RunInUserNamespace runs a test again in a child process that is root in a user
// namespace of its own, which gives it both over the network namespaces it makes.
#pragma once

#include <string>

namespace nettracktest {

class CNetnsScope
{
public:
    CNetnsScope();
    ~CNetnsScope();
    CNetnsScope(const CNetnsScope&) = delete;
    CNetnsScope& operator=(const CNetnsScope&) = delete;

    // True when the thread runs in a fresh namespace with a link that is up (and has no IPv4 address).
    bool Ready() const { return m_why.empty(); }
    const std::string& Why() const { return m_why; }

    // 0 or the kernel's errno.
    int AddAddress(const std::string& dotted, int prefix);
    int DeleteAddress(const std::string& dotted, int prefix);

private:
    int CreateLink();

    int m_oldNamespace = -1;
    int m_index = 0;
    std::string m_why;
};

// What became of one test of this program run again in a user namespace (RunInUserNamespace).
struct CUserNamespaceRun
{
    // The kernel refused the user namespace: what was refused, with its errno. Empty when it ran.
    std::string refused;
    // The child's wait status (-1 when it was never started) and everything it printed.
    int status = -1;
    std::string output;
};

// Runs the test `testName` ("Suite.Name") of this program in a child that unshares a user and a
// network namespace, maps this user to root inside, and executes the program again with only that
// test. Waits for its end (killing it after ten minutes).
CUserNamespaceRun RunInUserNamespace(const std::string& testName);
// True in the program such a child runs.
bool InUserNamespaceRun();

} // namespace nettracktest
