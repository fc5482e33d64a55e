// The deliverables' logging libraries kept apart when they are loaded together: a host program with its
// own exported copy loads the engine, the service library and the SDK into one process and traces
// through the SDK. The SDK and the service library must write their own trace ("SDKNew ..."), the host
// its own ("TraceHost ..."), and no record may cross: had a library bound to another copy's symbols,
// its start would only have counted in that copy and its records would stand in that copy's file.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The texts of the trace files in folder whose names start with prefix, one after the other.
std::string TraceText(const std::string& folder, const std::string& prefix)
{
    std::string text;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            text += testsupport::ReadFile(entry.path().string());
    }
    return text;
}

bool Has(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

TEST(SdkTrace, EachDeliverableTracesIntoItsOwnFile)
{
    const testsupport::TempDir home;
    for (const char* folder : {"Documents", "logs", "config"})
        std::filesystem::create_directories(home.File(folder));
    const std::string command = "XDG_DOCUMENTS_DIR='" + home.File("Documents") + "' '" TRACE_HOST "' '" +
                                ENGINE_LIBRARY + "' '" + SERVICE_LIBRARY + "' '" + SDK_LIBRARY + "' '" +
                                home.File("logs") + "' '" + home.File("config") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // The log writer drains the rings on its own thread: wait for the records, up to a deadline that
    // only a hang reaches.
    const std::string folder = home.File("Documents/Tansy/log/xlog");
    std::string host;
    std::string sdk;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        host = TraceText(folder, "TraceHost ");
        sdk = TraceText(folder, "SDKNew ");
        const bool complete = Has(host, "|TraceHost::Main|") && Has(sdk, "|Kestrel_SDK::AddCallBack|") &&
                              Has(sdk, "|CServerCallBack::AddCallback|");
        if (complete || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(Has(host, "|TraceHost::Main|")) << host;
    EXPECT_TRUE(Has(sdk, "|Kestrel_SDK::AddCallBack|")) << sdk;
    EXPECT_TRUE(Has(sdk, "|CServerCallBack::AddCallback|")) << sdk;
    EXPECT_FALSE(Has(host, "Kestrel_SDK::")) << host;
    EXPECT_FALSE(Has(host, "CServerCallBack::")) << host;
    EXPECT_FALSE(Has(sdk, "TraceHost::")) << sdk;
}

} // namespace
