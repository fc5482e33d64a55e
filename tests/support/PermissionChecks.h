// Root is exempt from file permission checks, and the tests run as root in CI containers. While a
// CPermissionChecks lives, the calling thread (capabilities are per thread) is checked like any user:
// a folder of mode 0500 is then closed to its writes.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

class CPermissionChecks
{
public:
    CPermissionChecks()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        reduced[0].effective &= ~bits;
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~CPermissionChecks()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    CPermissionChecks(const CPermissionChecks&) = delete;
    CPermissionChecks& operator=(const CPermissionChecks&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

} // namespace testsupport
