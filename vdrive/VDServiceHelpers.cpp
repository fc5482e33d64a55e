// The drive's service helpers (VDServiceHelpers.h).
#include "VDServiceHelpers.h"

#include "VDCache.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <mutex>
#include <string>

namespace vdservice {

namespace {

// The lock covers both the comparison and the SDK call, so two threads reading the same new token
// cannot both apply it.
struct tagAppliedToken
{
    std::mutex lock;
    std::string text; // the token text handed to the SDK last
};

tagAppliedToken& Applied()
{
    static tagAppliedToken applied;
    return applied;
}

// Null stands for the real SetTokenInfoEx, chosen at the moment of the call.
std::atomic<SetTokenInfoExFunction> g_setTokenInfoEx{nullptr};

} // namespace

void SetTokenInfoExForTest(SetTokenInfoExFunction function)
{
    g_setTokenInfoEx = function;
}

bool initNimbraAndOPToken()
{
    XLOG_FUNC_TRACE("Util::initNimbraAndOPToken");
    std::string whole;
    tagSetTokenInfoExParam param;
    if (Untils::GetRegNimbra_OPToken(whole, param.strBrindleHao, param.strAccessToken, param.strAccessSecret) != 1)
        TANSY_LOG(misc::LOG_ERROR, "GetRegNimbra_OPToken!!!");
    // The value is a secret: its length only.
    TANSY_LOG(misc::LOG_INFO, "Nimbra_OPToken read, %zu characters", whole.size());
    {
        tagAppliedToken& applied = Applied();
        std::lock_guard lock(applied.lock);
        // An unchanged token ends the call here, before the SDK and the share-user list are
        // touched.
        if (whole == applied.text)
            return true;
        TANSY_LOG(misc::LOG_INFO, "SetTokenInfoEx ***(%zu)", whole.size());
        const SetTokenInfoExFunction set = g_setTokenInfoEx.load();
        (set ? set : &SetTokenInfoEx)(param);
        // Recorded only after the SDK call has returned; the block then ends, so InitShareUser
        // runs without the lock held.
        applied.text = whole;
    }
    CVDCache::GetInstance()->InitShareUser(1);
    return true;
}

} // namespace vdservice
