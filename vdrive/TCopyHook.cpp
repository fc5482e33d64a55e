#include "TCopyHook.h"

#include "VDDownloadHandOver.h"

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
    const bool prepared = !vddownload::TempPath().empty();
    if (prepared)
        TANSY_LOG(misc::LOG_INFO, "wFunc:%u pszSrcFile=%s    pszDestFile=%s", operation, Narrow(source).c_str(),
                  Narrow(destination).c_str());
    if (operation != FO_COPY && operation != FO_MOVE)
        return IDYES;
    if (prepared)
        TANSY_LOG(misc::LOG_INFO, "wFunc == FO_COPY || wFunc == FO_MOVE g_strVDTempPathShort=%s",
                  vddownload::kTempPathShort);
    if (!source || !destination)
        return IDYES;
    if (Narrow(source).find(vddownload::kTempPathShort) == std::string::npos)
        return IDYES;
    // Without the download set-up in this process no job waits here: the destination is not kept, so
    // it can never reach a later job of another drag. The placeholder is refused either way.
    if (prepared)
        vddownload::SetDownLoadDir(Narrow(destination));
    return IDNO;
}
