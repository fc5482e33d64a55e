// A private network namespace with one link, over rtnetlink requests (no outside tools needed), and a
// test run again as root of a user namespace.
#include "Netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace nettracktest {

namespace {

// Fixed names cannot clash, because links are created only in a namespace that was unshared a
// moment before. kPeer is used only when the link is a veth pair.
constexpr const char* kLink = "tnt0";
constexpr const char* kPeer = "tnt1";

// One rtnetlink request, built in place.
class CRequest
{
public:
    // nlmsg_len doubles as the write position: it starts at the bare header, and each append moves
    // it on. NLM_F_ACK makes the kernel answer a success too, otherwise the recv in Send would
    // wait for a message that does not come.
    CRequest(unsigned short type, unsigned short flags)
    {
        m_header->nlmsg_len = NLMSG_LENGTH(0);
        m_header->nlmsg_type = type;
        m_header->nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | NLM_F_ACK | flags);
        m_header->nlmsg_seq = 1;
    }

    // The value goes to the next aligned offset, and the returned pointer leads into m_buffer. The
    // whole message has to fit in its 1024 bytes.
    template <class T> T* Append(const T& value)
    {
        void* at = Tail();
        std::memcpy(at, &value, sizeof(T));
        m_header->nlmsg_len = NLMSG_ALIGN(m_header->nlmsg_len) + sizeof(T);
        return static_cast<T*>(at);
    }
    // rta_len counts the attribute's header and data without padding, while the message grows by
    // the padded size. The text "tnt0" with its NUL is 5 bytes, so rta_len is 9 and the message
    // grows by 12.
    rtattr* Attribute(unsigned short type, const void* data, size_t size)
    {
        auto* attribute = static_cast<rtattr*>(Tail());
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        // Begin passes a null pointer with size 0, which memcpy must not be given.
        if (size)
            std::memcpy(RTA_DATA(attribute), data, size);
        m_header->nlmsg_len = NLMSG_ALIGN(m_header->nlmsg_len) + RTA_ALIGN(attribute->rta_len);
        return attribute;
    }
    rtattr* Text(unsigned short type, const char* text)
    {
        return Attribute(type, text, std::strlen(text) + 1);
    }
    rtattr* Begin(unsigned short type) { return Attribute(type, nullptr, 0); }
    // Closes a nest by measuring from its header to the current tail, so it has to run before
    // anything outside the nest is appended. A nest holding only the kind "dummy" gets 4 + 12 = 16
    // bytes.
    void End(rtattr* nest)
    {
        nest->rta_len =
            static_cast<unsigned short>(reinterpret_cast<char*>(Tail()) - reinterpret_cast<char*>(nest));
    }

    // Sends the request and reads the kernel's acknowledgement: 0 or its errno.
    int Send() const
    {
        // Each request has a socket of its own, so the one message read back belongs to it and the
        // constant sequence number needs no matching.
        const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return errno;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        // Stays EIO when the reply is too short or is not an NLMSG_ERROR message.
        int result = EIO;
        if (sendto(fd, m_buffer, m_header->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                   sizeof(kernel)) >= 0) {
            alignas(nlmsghdr) char reply[4096];
            const ssize_t n = recv(fd, reply, sizeof(reply), 0);
            const auto* answer = reinterpret_cast<const nlmsghdr*>(reply);
            // An acknowledgement is an NLMSG_ERROR message with error 0, and a refusal carries a
            // negative errno, hence the sign change. The cast keeps the comparison signed, so a
            // recv result of -1 fails it instead of turning into a huge size.
            if (n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) &&
                answer->nlmsg_type == NLMSG_ERROR)
                result = -static_cast<const nlmsgerr*>(NLMSG_DATA(answer))->error;
        } else {
            result = errno;
        }
        close(fd);
        return result;
    }

private:
    void* Tail() { return m_buffer + NLMSG_ALIGN(m_header->nlmsg_len); }

    alignas(nlmsghdr) char m_buffer[1024] = {};
    // Points into this same object, so a request is used where it was built: a copy would still
    // point to the first one's buffer.
    nlmsghdr* m_header = reinterpret_cast<nlmsghdr*>(m_buffer);
};

// Creates kLink and returns 0 or an errno; NLM_F_EXCL turns an existing name into an error. A veth
// also names its other end, nested as IFLA_LINKINFO, IFLA_INFO_DATA, VETH_INFO_PEER.
int NewLink(const char* kind)
{
    CRequest request(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL);
    request.Append(ifinfomsg{});
    request.Text(IFLA_IFNAME, kLink);
    rtattr* info = request.Begin(IFLA_LINKINFO);
    request.Text(IFLA_INFO_KIND, kind);
    if (std::strcmp(kind, "veth") == 0) {
        rtattr* data = request.Begin(IFLA_INFO_DATA);
        rtattr* peer = request.Begin(VETH_INFO_PEER);
        // The peer is described like a link message, so its own ifinfomsg has to come before its
        // attributes.
        request.Append(ifinfomsg{});
        request.Text(IFLA_IFNAME, kPeer);
        request.End(peer);
        request.End(data);
    }
    request.End(info);
    return request.Send();
}

int SetUp(const char* name)
{
    ifinfomsg link{};
    link.ifi_index = static_cast<int>(if_nametoindex(name));
    link.ifi_flags = IFF_UP;
    // The change mask limits the request to IFF_UP and leaves the link's other flags as they are.
    link.ifi_change = IFF_UP;
    if (link.ifi_index == 0)
        return ENODEV;
    CRequest request(RTM_NEWLINK, 0);
    request.Append(link);
    return request.Send();
}

// Serves both adding and deleting. Only adding takes the create flags, so adding an address twice
// gives EEXIST. Text that is no dotted IPv4 address gives EINVAL before the kernel is asked.
int ChangeAddress(unsigned short type, int index, const std::string& dotted, int prefix)
{
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1)
        return EINVAL;
    ifaddrmsg message{};
    message.ifa_family = AF_INET;
    message.ifa_prefixlen = static_cast<unsigned char>(prefix);
    message.ifa_scope = RT_SCOPE_UNIVERSE;
    message.ifa_index = static_cast<unsigned>(index);
    CRequest request(type, type == RTM_NEWADDR ? NLM_F_CREATE | NLM_F_EXCL : 0);
    request.Append(message);
    request.Attribute(IFA_LOCAL, &address, sizeof(address));
    request.Attribute(IFA_ADDRESS, &address, sizeof(address));
    return request.Send();
}

} // namespace

CNetnsScope::CNetnsScope()
{
    // Opened before unshare, since afterwards the path leads to the new namespace. It names the
    // thread and not the process because unshare moves only the calling thread.
    m_oldNamespace = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_oldNamespace < 0) {
        m_why = std::string("cannot open this thread's network namespace: ") + std::strerror(errno);
        return;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        m_why = std::string("unshare(CLONE_NEWNET) refused (needs CAP_SYS_ADMIN, as root in CI): ") +
                std::strerror(errno);
        close(m_oldNamespace);
        // Tells the destructor that the thread never left its namespace. When only the link fails,
        // the descriptor is kept, so the thread is still put back.
        m_oldNamespace = -1;
        return;
    }
    if (const int error = CreateLink(); error != 0)
        m_why = std::string("no dummy or veth link in the namespace: ") + std::strerror(error);
}

// Has to run on the thread that built the scope, because setns moves only its caller.
CNetnsScope::~CNetnsScope()
{
    if (m_oldNamespace < 0)
        return;
    setns(m_oldNamespace, CLONE_NEWNET);
    close(m_oldNamespace);
}

// Leaves m_index set for the address requests. If neither kind of link can be made, the dummy's
// error is the one reported.
int CNetnsScope::CreateLink()
{
    const int dummy = NewLink("dummy");
    if (dummy != 0) {
        // Kernels without the dummy driver: a veth pair has carrier once both ends are up.
        if (const int veth = NewLink("veth"); veth != 0)
            return dummy;
        if (const int peer = SetUp(kPeer); peer != 0)
            return peer;
    }
    if (const int up = SetUp(kLink); up != 0)
        return up;
    m_index = static_cast<int>(if_nametoindex(kLink));
    return m_index != 0 ? 0 : ENODEV;
}

int CNetnsScope::AddAddress(const std::string& dotted, int prefix)
{
    return ChangeAddress(RTM_NEWADDR, m_index, dotted, prefix);
}

int CNetnsScope::DeleteAddress(const std::string& dotted, int prefix)
{
    return ChangeAddress(RTM_DELADDR, m_index, dotted, prefix);
}

namespace {

// Set in the environment of the program run again in a user namespace.
constexpr const char* kUserNamespaceMark = "TANSY_TEST_IN_USER_NAMESPACE";
constexpr int kRunTimeoutMs = 10 * 60 * 1000;

// What the child reports through its report pipe when a step before exec fails.
struct tagRefusal
{
    int step;
    int error;
};
// The steps before exec, in order; a failure of one of them is the kernel refusing the namespaces.
const char* const kSteps[] = {"unshare(CLONE_NEWUSER | CLONE_NEWNET)", "writing /proc/self/setgroups",
                              "writing /proc/self/uid_map", "writing /proc/self/gid_map"};
// Equals the number of entries in kSteps, so a smaller step is an index into it and this one means
// execve failed.
constexpr int kExecStep = 4;

// Only async-signal-safe calls, no allocation: the child of a threaded process runs this between fork
// and exec.
bool WriteProcFile(const char* path, const char* text, size_t size)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The kernel takes an id map in a single write, so a short write counts as failure and is not
    // continued.
    const bool written = write(fd, text, size) == static_cast<ssize_t>(size);
    close(fd);
    return written;
}

// Saves errno before another call can change it. _exit skips the exit handlers and stdio buffers
// copied from the parent.
[[noreturn]] void ChildRefuses(int report, int step)
{
    const tagRefusal refusal{step, errno};
    (void)!write(report, &refusal, sizeof(refusal));
    _exit(127);
}

// Everything the child writes, up to the deadline.
std::string ReadAll(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        // Recomputed on every round, so the deadline bounds the whole reading and not each wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            return text + "\n(no end within the deadline)";
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

bool InUserNamespaceRun()
{
    const char* mark = std::getenv(kUserNamespaceMark);
    return mark != nullptr && std::strcmp(mark, "1") == 0;
}

CUserNamespaceRun RunInUserNamespace(const std::string& testName)
{
    CUserNamespaceRun run;
    // Everything the child needs is made here: after fork it may not allocate.
    char program[PATH_MAX] = {};
    // readlink writes no terminator; the byte held back from the zeroed buffer supplies it.
    if (readlink("/proc/self/exe", program, sizeof(program) - 1) <= 0) {
        run.output = std::string("reading /proc/self/exe: ") + std::strerror(errno);
        return run;
    }
    std::string filter = "--gtest_filter=" + testName;
    char* const argv[] = {program, filter.data(), nullptr};
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable)
        envp.push_back(*variable);
    std::string mark = std::string(kUserNamespaceMark) + "=1";
    envp.push_back(mark.data());
    envp.push_back(nullptr);
    // Reads as inside id, outside id, count: for user 1000 it is "0 1000 1". Taken before the
    // fork, because in a new user namespace the ids are unmapped until the maps are written.
    const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(getegid()) + " 1";

    int output[2];
    int report[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        run.output = std::string("pipe2: ") + std::strerror(errno);
        return run;
    }
    // Close-on-exec makes this pipe a signal: a successful execve closes the child's end and the
    // parent reads end of file, while a failed step sends a tagRefusal first.
    if (pipe2(report, O_CLOEXEC) != 0) {
        run.output = std::string("pipe2: ") + std::strerror(errno);
        close(output[0]);
        close(output[1]);
        return run;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(output[0]);
        close(report[0]);
        // The duplicates do not inherit close-on-exec, so the program run next still writes into
        // the pipe.
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            ChildRefuses(report[1], 0);
        // Without privilege in the parent namespace, the kernel accepts gid_map only after
        // setgroups has been denied.
        if (!WriteProcFile("/proc/self/setgroups", "deny", 4))
            ChildRefuses(report[1], 1);
        if (!WriteProcFile("/proc/self/uid_map", uidMap.data(), uidMap.size()))
            ChildRefuses(report[1], 2);
        if (!WriteProcFile("/proc/self/gid_map", gidMap.data(), gidMap.size()))
            ChildRefuses(report[1], 3);
        execve(program, argv, envp.data());
        ChildRefuses(report[1], kExecStep);
    }
    // The parent's write ends must go, or its reads below would never see the end of the pipes.
    close(output[1]);
    close(report[1]);
    if (child < 0) {
        run.output = std::string("fork: ") + std::strerror(errno);
        close(output[0]);
        close(report[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
    tagRefusal refusal{};
    // Blocks until the child executes the program or reports a failed step; only a complete record
    // counts as a failure.
    const bool refused = read(report[0], &refusal, sizeof(refusal)) == static_cast<ssize_t>(sizeof(refusal));
    close(report[0]);
    run.output = ReadAll(output[0], deadline);
    close(output[0]);
    if (std::chrono::steady_clock::now() >= deadline)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = status;
    // Failures of steps 0 to 3 fill refused, which callers can treat as a reason to skip. A failed
    // execve goes into output instead, with exit status 127 in status.
    if (refused && refusal.step >= 0 && refusal.step < kExecStep)
        run.refused = std::string(kSteps[refusal.step]) + ": " + std::strerror(refusal.error);
    else if (refused)
        run.output += std::string("cannot execute ") + program + ": " + std::strerror(refusal.error) + "\n";
    return run;
}

} // namespace nettracktest
