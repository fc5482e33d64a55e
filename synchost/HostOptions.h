// The sync host's command line. Secrets never come from the command line, where every user of the
// machine can read them: a password or token is read from a file or from the environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct HostOptions
{
    std::string configDir;   // folder holding sdkconfig.ini; empty: the SDK's default
    std::string account;     // the account to sign in
    std::string password;    // read from --password-file or TANSY_PASSWORD
    std::string token;       // read from --token-file or TANSY_TOKEN (sign-in skipped)
    std::string syncDir;     // the local folder kept in step
    std::string cloudFolder; // name of the sync folder below the cloud disk's root, made when missing
    bool verbose = false;    // every progress step, not only the changes of state
    // Engine settings (T_CONFIG name, value) written before the engine starts its work, each from one
    // --setting NAME=VALUE (REMOTE_SCAN_INTERVAL, RETRY_PAUSE_MS, ...).
    std::vector<std::pair<std::string, std::string>> settings;
    bool help = false;
};

// Reads the arguments (without the program name) and the environment. Returns "" and fills options,
// or the reason the arguments cannot be used.
std::string ParseHostOptions(const std::vector<std::string>& args, HostOptions& options);

// The usage text, program name first.
std::string HostUsage(const std::string& program);
