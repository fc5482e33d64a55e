// libFuzzer target of the cloud drive's item-ID lists as they come back from the host or another
// process (a data object, the clipboard, a drag): the bounded walk (VDPidlMgr::CheckedSize) and then
// every reader of the drive on what it accepted. Besides a crash, the run aborts when an accepted list
// reaches past its bytes, when a copy or a join does not have the size the walk gave, or when a text a
// reader writes does not fit the buffer it was given.
#include "vdrive/VDPidlMgr.h"

#include "FuzzHome.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBuffer = 64;

void ReadTexts(LPCITEMIDLIST list)
{
    // A guard unit after each buffer: a reader that writes past its capacity is caught here as well as
    // by the address checks.
    std::vector<char16_t> text(kBuffer + 1, u'#');
    uint32_t length = kBuffer;
    VDPidlMgr::GetFullName(list, text.data(), &length);
    if (length >= kBuffer || text[kBuffer] != u'#')
        std::abort();
    VDPidlMgr::GetName(list, text.data(), kBuffer);
    length = kBuffer;
    VDPidlMgr::GetID(list, text.data(), &length); // an empty list leaves the length as it was
    if (length > kBuffer || text[kBuffer] != u'#')
        std::abort();
    for (UINT column = 0; column < 4; ++column)
        VDPidlMgr::GetColumnText(list, column, text.data(), kBuffer);
    if (text[kBuffer] != u'#')
        std::abort();
    (void)VDPidlMgr::GetCloudPath(list);
    (void)VDPidlMgr::GetSpecialIndex(list);
    (void)VDPidlMgr::GetSize(list);
    (void)VDPidlMgr::GetFlag(list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& home = fuzzhome::Home();
    (void)home;
    const size_t accepted = VDPidlMgr::CheckedSize(data, size);
    if (accepted == 0)
        return 0;
    if (accepted > size || accepted < vdpidl::kTerminator)
        std::abort();
    // The accepted bytes alone, so that a read past them is a read past a heap block.
    std::vector<uint8_t> exact(data, data + accepted);
    const auto* list = reinterpret_cast<LPCITEMIDLIST>(exact.data());
    if (!VDPidlMgr::IsVDPidl(list) || VDPidlMgr::GetByteSize(list) != accepted)
        std::abort();
    ReadTexts(list);

    LPITEMIDLIST copy = VDPidlMgr::Copy(list);
    LPITEMIDLIST parent = VDPidlMgr::CopyParent(list);
    LPITEMIDLIST twice = VDPidlMgr::Concatenate(list, list);
    if (!copy || !parent || !twice || VDPidlMgr::GetByteSize(copy) != accepted ||
        std::memcmp(copy, list, accepted - vdpidl::kTerminator) != 0 || VDPidlMgr::GetByteSize(twice) != 2 * accepted - vdpidl::kTerminator ||
        VDPidlMgr::GetByteSize(parent) >= accepted + (accepted == vdpidl::kTerminator ? 1 : 0))
        std::abort();
    if (accepted > vdpidl::kTerminator && !VDPidlMgr::IsVDPidl(twice))
        std::abort();
    // Copies end with three zero bytes whatever the source ended with.
    const auto* end = reinterpret_cast<const uint8_t*>(copy) + accepted - vdpidl::kTerminator;
    if (end[0] != 0 || end[1] != 0 || end[2] != 0)
        std::abort();
    VDPidlMgr::Delete(copy);
    VDPidlMgr::Delete(parent);
    VDPidlMgr::Delete(twice);
    return 0;
}
