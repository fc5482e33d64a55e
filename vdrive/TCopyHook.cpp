#include "TCopyHook.h"

#include "VDDropFolder.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

namespace {

std::string Narrow(LPCWSTR text)
{
    return text ? plat::TextCodec::Utf16ToUtf8(text) : std::string();
}

} // namespace

UINT CTCopyHook::CopyCallback(HWND /*owner*/, UINT operation, UINT /*flags*/, LPCWSTR source, DWORD /*sourceAttributes*/,
                              LPCWSTR destination, DWORD /*destinationAttributes*/)
{
    XLOG_FUNC_TRACE("CTCopyHook::CopyCallback");
    if (operation != FO_COPY && operation != FO_MOVE)
        return IDYES;
    if (!source || !destination)
        return IDYES;
    // The copy of a download job's placeholder: its destination goes to that job (or is dropped when the
    // job no longer waits), and the placeholder itself is never copied.
    if (!vddrop::SetDownLoadDir(Narrow(source), Narrow(destination)))
        return IDYES;
    TANSY_LOG(misc::LOG_INFO, "wFunc:%u pszSrcFile=%s    pszDestFile=%s", operation, Narrow(source).c_str(),
              Narrow(destination).c_str());
    return IDNO;
}
