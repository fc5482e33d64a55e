// The library's one export. Nothing may leave it as an exception: the caller is C and reads at most an
// int, so the frame catches everything and says so in the result.
#include "Sysglean.h"

#include "LocalInfoReport.h"

#include "platform/core/TextCodec.h"

#include <cerrno>
#include <new>
#include <string_view>

extern "C" SYSGLEAN_API int GetLocalLog(const char16_t* path)
{
    if (!path)
        return EINVAL;
    try {
        const std::string utf8 = plat::TextCodec::Utf16ToUtf8(std::u16string_view(path));
        return CLocalInfoReport::Write(utf8, CLocalInfoReport::MachineSections());
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return -1;
    }
}
