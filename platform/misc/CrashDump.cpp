// Crash dumps of the utility library (CrashDump.h). The handler runs after a fault, so it uses only
// calls that are safe in a signal handler and memory prepared beforehand.
#include "platform/misc/CrashDump.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace misc {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
char g_prefix[4096]; // "<folder>/<name>-"
char g_altStack[64 * 1024];

// Appends the decimal of v to buf at *at.
void AppendNumber(char* buf, size_t size, size_t* at, unsigned long long v)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 24);
    while (n > 0 && *at + 1 < size)
        buf[(*at)++] = digits[--n];
    buf[*at] = '\0';
}

void AppendText(char* buf, size_t size, size_t* at, const char* text)
{
    while (*text && *at + 1 < size)
        buf[(*at)++] = *text++;
    buf[*at] = '\0';
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    char path[sizeof(g_prefix) + 64];
    size_t at = 0;
    AppendText(path, sizeof(path), &at, g_prefix);
    AppendNumber(path, sizeof(path), &at, static_cast<unsigned long long>(getpid()));
    AppendText(path, sizeof(path), &at, "-");
    AppendNumber(path, sizeof(path), &at, static_cast<unsigned long long>(time(nullptr)));
    AppendText(path, sizeof(path), &at, ".dmp");
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char head[128];
        size_t n = 0;
        AppendText(head, sizeof(head), &n, "signal ");
        AppendNumber(head, sizeof(head), &n, static_cast<unsigned long long>(sig));
        AppendText(head, sizeof(head), &n, " address ");
        AppendNumber(head, sizeof(head), &n,
                     reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr));
        AppendText(head, sizeof(head), &n, "\n");
        (void)!write(fd, head, n);
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
        close(fd);
    }
    raise(sig); // the handler was reset: the default action ends the process
}

} // namespace

bool SetCrashDumpDirectory(const std::string& folder, const std::string& name)
{
    struct stat st {};
    const std::string prefix = folder + "/" + name + "-";
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || prefix.size() >= sizeof(g_prefix))
        return false;
    std::memcpy(g_prefix, prefix.c_str(), prefix.size() + 1);
    // backtrace loads its unwinder on first use, which a handler must not do.
    void* warm[1];
    backtrace(warm, 1);
    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof(g_altStack);
    if (sigaltstack(&alt, nullptr) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        if (sigaction(sig, &sa, nullptr) != 0)
            return false;
    return true;
}

} // namespace misc
