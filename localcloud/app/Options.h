// Command line and configuration file of the localcloud program.
//
//   localcloud [--data DIR] [--http-port N] [--https-port N] [--xmpp-port N] [--bind ADDR] [--seed]
//              [--config FILE] [--log-level 0..3] [--verbose]
//
// The configuration file is JSON; its keys are the long option names with '-' as '_' plus the
// settings that have no option ("account", "password", "quota_bytes", "token_ttl_seconds",
// "upload_task_ttl_seconds", "max_body_bytes", "threads", "common_config" (an object of texts),
// "common_config_version", "caldav_sync_limit", "sensitive_words", "max_connections",
// "xmpp_max_connections", "xmpp_signin_timeout_ms"). Options on the command line win.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace localcloud {

struct COptions
{
    std::string dataDir;
    int httpPort = 0;
    int httpsPort = 0;
    int xmppPort = 0;
    std::string bind = "127.0.0.1";
    bool seed = false;
    std::string configFile;
    int logLevel = 1;
    bool verbose = false;

    // The demo account of --seed.
    std::string account = "13800138000";
    std::string password = "tansy-demo-pw";
    int64_t quotaBytes = int64_t(10) << 30;
    int64_t tokenTtlSeconds = 24 * 3600;
    int64_t uploadTaskTtlSeconds = 24 * 3600;
    int64_t maxBodyBytes = int64_t(1) << 30;
    int threads = 16;
    // Connections each HTTP server keeps open at once (served or waiting for a thread); 0: what the
    // descriptor limit allows.
    int maxConnections = 0;
    // The push listener's connections (0: what the descriptor limit allows) and the time a connection
    // has to sign in.
    int xmppMaxConnections = 0;
    int xmppSignInTimeoutMs = 30000;
    // The public configuration (keys "common.*"); the share window reads "common.sharePageNums".
    std::map<std::string, std::string> commonConfig{{"common.sharePageNums", "20"}};
    std::string commonConfigVersion = "1";
    int64_t caldavSyncLimit = 500;
    int64_t syncFeedChanges = 1000;
    std::vector<std::string> sensitiveWords{"敏感词"};
};

class COptionsParser
{
public:
    // 0: options filled; 1: help was asked for (usage in error); -1: bad input (reason in error).
    static int Parse(int argc, const char* const* argv, COptions& out, std::string& error);
    static std::string Usage();

private:
    static int LoadConfig(const std::string& path, COptions& out, std::string& error);
};

} // namespace localcloud
