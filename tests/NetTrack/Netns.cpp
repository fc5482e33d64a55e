// A private network namespace with one link, over rtnetlink requests (no outside tools needed).
#include "Netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/veth.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nettracktest {

namespace {

constexpr const char* kLink = "tnt0";
constexpr const char* kPeer = "tnt1";

// One rtnetlink request, built in place.
class CRequest
{
public:
    CRequest(unsigned short type, unsigned short flags)
    {
        m_header->nlmsg_len = NLMSG_LENGTH(0);
        m_header->nlmsg_type = type;
        m_header->nlmsg_flags = static_cast<unsigned short>(NLM_F_REQUEST | NLM_F_ACK | flags);
        m_header->nlmsg_seq = 1;
    }

    template <class T> T* Append(const T& value)
    {
        void* at = Tail();
        std::memcpy(at, &value, sizeof(T));
        m_header->nlmsg_len = NLMSG_ALIGN(m_header->nlmsg_len) + sizeof(T);
        return static_cast<T*>(at);
    }
    rtattr* Attribute(unsigned short type, const void* data, size_t size)
    {
        auto* attribute = static_cast<rtattr*>(Tail());
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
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
    void End(rtattr* nest)
    {
        nest->rta_len =
            static_cast<unsigned short>(reinterpret_cast<char*>(Tail()) - reinterpret_cast<char*>(nest));
    }

    // Sends the request and reads the kernel's acknowledgement: 0 or its errno.
    int Send() const
    {
        const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0)
            return errno;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        int result = EIO;
        if (sendto(fd, m_buffer, m_header->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                   sizeof(kernel)) >= 0) {
            alignas(nlmsghdr) char reply[4096];
            const ssize_t n = recv(fd, reply, sizeof(reply), 0);
            const auto* answer = reinterpret_cast<const nlmsghdr*>(reply);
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
    nlmsghdr* m_header = reinterpret_cast<nlmsghdr*>(m_buffer);
};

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
    link.ifi_change = IFF_UP;
    if (link.ifi_index == 0)
        return ENODEV;
    CRequest request(RTM_NEWLINK, 0);
    request.Append(link);
    return request.Send();
}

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
    m_oldNamespace = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_oldNamespace < 0) {
        m_why = std::string("cannot open this thread's network namespace: ") + std::strerror(errno);
        return;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        m_why = std::string("unshare(CLONE_NEWNET) refused (needs CAP_SYS_ADMIN, as root in CI): ") +
                std::strerror(errno);
        close(m_oldNamespace);
        m_oldNamespace = -1;
        return;
    }
    if (const int error = CreateLink(); error != 0)
        m_why = std::string("no dummy or veth link in the namespace: ") + std::strerror(error);
}

CNetnsScope::~CNetnsScope()
{
    if (m_oldNamespace < 0)
        return;
    setns(m_oldNamespace, CLONE_NEWNET);
    close(m_oldNamespace);
}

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

} // namespace nettracktest
