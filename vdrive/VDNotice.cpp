/*
 * Hands a notice's two string ids to the handler the host installed, or logs both texts when there
 * is none.
 */
#include "VDNotice.h"

#include "VDModule.h"

#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <atomic>

namespace notice {
namespace {

std::atomic<VDNoticeHandler> g_handler{nullptr};

} // namespace
} // namespace notice

using namespace notice;

VDNoticeHandler VDSetNoticeHandler(VDNoticeHandler handler)
{
    return g_handler.exchange(handler);
}

void VDShowNotice(int textId, int captionId)
{
    // Loaded once, so the test and the call use the same pointer even if another thread swaps the
    // handler in between.
    if (const VDNoticeHandler handler = g_handler.load()) {
        handler(textId, captionId);
        return;
    }
    TANSY_LOG(misc::LOG_WARN, "notice %s: %s",
              plat::TextCodec::Utf16ToUtf8(VDModule::LoadString(captionId)).c_str(),
              plat::TextCodec::Utf16ToUtf8(VDModule::LoadString(textId)).c_str());
}
