// CCertVerifyDll: name lookup in the certificate library's export table.
#include "inc/server/src/CertVerifyDll.h"

#include "platform/certverify/CertVerify.h"

#include <mutex>

namespace {

// Lookups copy the current table under a lock and scan it for an exact name; an override replaces
// the platform's table process-wide until it is reset.
struct tagExportTable
{
    const plat::tagCertVerifyExport* pExports = nullptr;
    size_t nCount = 0;
    bool bOverridden = false;
};

std::mutex g_lockExports;
tagExportTable g_exports;

tagExportTable CurrentExports()
{
    std::lock_guard<std::mutex> lock(g_lockExports);
    if (g_exports.bOverridden)
        return g_exports;
    tagExportTable table;
    table.pExports = plat::CertVerifyExports(table.nCount);
    return table;
}

} // namespace

void* CCertVerifyDll::GetProc(const std::string& name) const
{
    // The copy keeps pointer and count consistent without holding the lock; the entries themselves
    // are not copied.
    const tagExportTable table = CurrentExports();
    for (size_t i = 0; table.pExports && i < table.nCount; ++i) {
        if (name == table.pExports[i].szName)
            return table.pExports[i].pAddress;
    }
    return nullptr;
}

void CCertVerifyDll::SetExports(const plat::tagCertVerifyExport* exports, size_t count)
{
    std::lock_guard<std::mutex> lock(g_lockExports);
    // A null table still counts as overridden, so lookups return null instead of falling back to
    // the platform.
    g_exports = {exports, exports ? count : 0, true};
}

void CCertVerifyDll::ResetExports()
{
    std::lock_guard<std::mutex> lock(g_lockExports);
    // Clears bOverridden too, so the next lookup asks the platform again.
    g_exports = {};
}
