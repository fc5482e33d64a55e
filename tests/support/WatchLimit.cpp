/*
 * Forks, and lets the child enter a user namespace, map itself to root there, lower the limit and
 * run the given function, while the parent waits and turns the exit status into the result.
 */
#include "support/WatchLimit.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

int InUserNamespaceWithWatchLimit(int watches, const std::function<int()>& fn)
{
    const pid_t child = fork();
    if (child == 0) {
        // Read before unshare: afterwards the ids are unmapped and would read as the overflow id.
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER) != 0)
            _exit(77);
        const auto put = [](const char* file, const std::string& text) {
            std::ofstream out(file);
            out << text;
            out.flush();
            return static_cast<bool>(out);
        };
        // An unprivileged process may write gid_map only once setgroups is denied.
        if (!put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            !put("/proc/sys/user/max_inotify_watches", std::to_string(watches)))
            _exit(77);
        _exit(fn());
    }
    if (child < 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
