// The suite set-up of the server classes' tests without the local cloud: a suite remembers its
// secrets, writes the client's identity settings (channel 3100, version 4.6.0680, further "SDK" lines
// as given), points CAas at example addresses and starts the transport once for all its tests. A test
// may hand every class a new session as a sign-in does.
#pragma once

#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/ServerInits.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace servertest {

class WireSuite : public ::testing::Test
{
protected:
    // For the suite's SetUpTestSuite.
    static void StartClient(std::initializer_list<const char*> secrets, const std::string& moreSdkLines = {})
    {
        for (const char* secret : secrets)
            RememberSecret(secret);
        WriteConfig("Channel=3100\nVersion=4.6.0680\n" + moreSdkLines);
        CAas::InitAas("", "https://aas.example", "http://third.example", "https://third.example", 0);
        CHttpX::StartUp();
    }
    static void TearDownTestSuite() { CHttpX::ShutDown(); }

    // What a sign-in does once it knows the session: every class's init, through CAas::InitServer's
    // list.
    static void InitEveryClass(const std::string& user, const std::string& address, const std::string& token,
                               const std::string& deviceId)
    {
        tagServerInitArgs args;
        args.strUser = user;
        args.strAddress = address;
        args.strToken = token;
        args.strDeviceID = deviceId;
        CServerInits::InitAll(args);
    }
};

} // namespace servertest
