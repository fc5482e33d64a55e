// IUpgrader: what the program asks of the upgrader, a program of its own that downloads and installs new
// versions: its exported version check, whether its process runs, and starting it. The application
// object reaches it only through this interface (CTansyApp::SetUpgrader); CUpgrader is the real one.
#pragma once

#include <string>

// The upgrader's program, in the program folder.
inline constexpr char UPGRADER_PROGRAM[] = "Upgrade";

// Answers of CheckVersion.
enum : int
{
    UPGRADE_NONE = -1,    // no newer client, or no answer
    UPGRADE_OPTIONAL = 1, // a newer client may be installed
    UPGRADE_FORCED = 2,   // this client may no longer be used
};

class IUpgrader
{
public:
    virtual ~IUpgrader() = default;

    // Asks the server whether a client newer than version exists (blocking); when the answer names a
    // package it rewrites "versioninfo.xml" in the upgrade work folder. UPGRADE_*.
    virtual int CheckVersion(const char* version) = 0;
    // A process of this user runs the upgrader (it holds the upgrader's lock).
    virtual bool IsRunning() = 0;
    // Starts the upgrader without arguments; false when it could not be started.
    virtual bool Start() = 0;
};

class CUpgrader : public IUpgrader
{
public:
    // The upgrader's exported version check (upgrade/UpgradeImpl.h).
    int CheckVersion(const char* version) override;
    bool IsRunning() override;
    bool Start() override;
};
