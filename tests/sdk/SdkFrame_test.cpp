// The export frame: a C++ exception becomes the export's initial result and one ERROR line naming the
// export (and its arguments where it gives them); the session form writes the session line first and
// shows the session id only as a mask; a null callback is never registered.
#include "sdk/SdkFrame.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerCallBack.h"
#include "support/ServerTestEnv.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

bool LogHas(const std::string& text)
{
    return servertest::SdkLogText().find(text) != std::string::npos;
}

TEST(SdkFrame, AnExceptionGivesTheInitialResultAndOneLine)
{
    const CSdkFrame frame("Kestrel_SDK::FrameProbe");
    EXPECT_EQ(frame.Run(-1, [] { return 7; }), 7);
    EXPECT_EQ(frame.Run(-1, []() -> int { throw std::runtime_error("probe one"); }), -1);
    EXPECT_TRUE(LogHas("Execption Error [Kestrel_SDK::FrameProbe] probe one"));
    // Any exception, not only the standard ones; the arguments form; another initial value.
    EXPECT_FALSE(frame.Run(false, "logs,1", []() -> bool { throw 42; }));
    EXPECT_TRUE(LogHas("Execption Error [Kestrel_SDK::FrameProbe(logs,1)]"));
    EXPECT_EQ(frame.Run(0, []() -> int { throw std::out_of_range("probe two"); }), 0);
}

TEST(SdkFrame, TheSessionIdAppearsOnlyAsAMask)
{
    const std::string session = "5A1D0C3B9E8F7A6B5C4D3E2F1A0B9C8D";
    servertest::RememberSecret(session);
    CAas::SetAppSessionID(session);
    const CSdkFrame frame("Kestrel_SDK::SessionProbe");
    EXPECT_EQ(frame.RunInSession(-1, []() -> int { throw std::runtime_error("in session"); }), -1);
    CAas::SetAppSessionID("");
    EXPECT_TRUE(LogHas("CAas::m_strSessionID = ***(32)"));
    EXPECT_TRUE(LogHas("Execption Error [Kestrel_SDK::SessionProbe(***(32))] in session"));
    EXPECT_FALSE(LogHas(session));
}

void ProbeFunction(int) {}

TEST(SdkFrame, ANullCallbackIsNeverRegistered)
{
    // Registered, the null key would keep its first kind for good and refuse every later one with an
    // ERROR line; skipped, a later registration of the null key under any kind is accepted silently.
    CSdkFrame::Register(nullptr, EN_CATALOG_LS);
    CSdkFrame::Register(reinterpret_cast<void*>(&ProbeFunction), EN_CATALOG_QUERY);
    CServerCallBack::AddCallback(nullptr, EN_CONTENT_GET_FILE_INFO);
    EXPECT_FALSE(LogHas("key (nil) stays registered"));
    // A function keeps its first kind: the second registration is refused and logged.
    CSdkFrame::Register(reinterpret_cast<void*>(&ProbeFunction), EN_CATALOG_MKDIR);
    EXPECT_TRUE(LogHas("stays registered as 5007; 5002 ignored"));
}

} // namespace
