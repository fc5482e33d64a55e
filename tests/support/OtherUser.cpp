// Acting as another local user (OtherUser.h).
#include "support/OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Tells whether this process may switch users, and runs a function in a forked child that has
// switched; the result travels back as the child's exit status.
std::string OtherUserSkipReason()
{
    if (geteuid() != 0)
        return "acting as a second user needs root (setuid to uid " + std::to_string(kOtherUid) +
               "); run as root to check names against another user";
    return {};
}

int RunAsOtherUser(const std::function<int()>& act)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // The user id goes last: once root is given up, the groups could no longer be changed.
        if (setgroups(0, nullptr) != 0 || setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0)
            _exit(255);
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(act() & 0xff);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport
