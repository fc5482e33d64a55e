// Command line and configuration file of the localcloud program.
#include "localcloud/app/Options.h"

#include "platform/core/Folders.h"

#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <limits>

namespace localcloud {

namespace {

// Builds one COptions from the JSON files named by --config and from the command line. Parse loads
// the files through LoadConfig first, then walks the arguments, whose values overwrite what the
// files set. It fills in the data folder last and checks the ranges of the merged result. Numbers
// from the command line pass through ParseInt, while those from a file are converted by JsonCpp
// and meet their limits in that final check. Failure reasons, and the usage text when help is
// asked for, come back in the error string.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    // strtoll converts nothing in an empty text and leaves end on the terminator, so without this
    // test "" would pass as 0, which is a valid port.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtoll reports overflow through errno but does not reset it on success, so a value left by
    // an earlier call would reject a good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be the number: "80x" stops at the x and is refused. The caller's value
    // stays unchanged on failure.
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

} // namespace

// Parse puts this text in error both for --help, where it returns 1, and after the name of a bad
// option, where it returns -1.
std::string COptionsParser::Usage()
{
    return "usage: localcloud [--data DIR] [--http-port N] [--https-port N] [--xmpp-port N] [--bind ADDR]\n"
           "                  [--seed] [--config FILE] [--log-level 0..3] [--verbose]\n"
           "                  [--sync-feed-changes N]\n"
           "  --data DIR        data folder (database, blobs, certificates, log); default\n"
           "                    $XDG_DATA_HOME/Tansy/localcloud\n"
           "  --http-port N     plain HTTP port, 0 = a free port (default 0)\n"
           "  --https-port N    HTTPS port, 0 = a free port (default 0)\n"
           "  --xmpp-port N     push service (XMPP) port, 0 = a free port (default 0)\n"
           "  --bind ADDR       address to listen on (default 127.0.0.1)\n"
           "  --seed            create the demo account (or reset its password)\n"
           "  --config FILE     JSON settings (see localcloud/README.md)\n"
           "  --log-level N     0 errors, 1 requests, 2 headers, 3 bodies (default 1)\n"
           "  --verbose         also write the log to stderr\n"
           "  --sync-feed-changes N  changes one page of the change feed looks at (default 1000)\n"
           "On start one JSON line with the addresses goes to stdout; SIGTERM or SIGINT stops it.\n";
}

// A key that is absent leaves its field alone, so defaults and values from an earlier --config
// file survive. Unknown keys are ignored. On failure out may already hold the values read before
// the bad one.
int COptionsParser::LoadConfig(const std::string& path, COptions& out, std::string& error)
{
    std::ifstream in(path);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string parseError;
    // parseError stays empty when the file cannot be opened or its root is not an object; the
    // message then ends at the path.
    if (!in || !Json::parseFromStream(builder, in, &root, &parseError) || !root.isObject()) {
        error = "cannot read the configuration " + path + (parseError.empty() ? "" : ": " + parseError);
        return -1;
    }
    // asString also converts numbers and booleans, so an account written without quotes is
    // accepted; an array or object throws.
    auto text = [&](const char* key, std::string& field) {
        if (root.isMember(key))
            field = root[key].asString();
    };
    // Serves both int and int64_t fields. As field is a reference, decltype gives a reference
    // type, which has to be stripped before the cast.
    auto number = [&](const char* key, auto& field) {
        if (root.isMember(key))
            field = static_cast<std::remove_reference_t<decltype(field)>>(root[key].asInt64());
    };
    // JsonCpp throws when a value cannot be converted, for example a port given as the text "80";
    // the handler below turns that into -1 with the reason.
    try {
        text("data", out.dataDir);
        text("bind", out.bind);
        text("account", out.account);
        text("password", out.password);
        number("http_port", out.httpPort);
        number("https_port", out.httpsPort);
        number("xmpp_port", out.xmppPort);
        number("log_level", out.logLevel);
        number("quota_bytes", out.quotaBytes);
        number("token_ttl_seconds", out.tokenTtlSeconds);
        number("upload_task_ttl_seconds", out.uploadTaskTtlSeconds);
        number("max_body_bytes", out.maxBodyBytes);
        number("threads", out.threads);
        number("max_connections", out.maxConnections);
        number("xmpp_max_connections", out.xmppMaxConnections);
        number("xmpp_signin_timeout_ms", out.xmppSignInTimeoutMs);
        number("caldav_sync_limit", out.caldavSyncLimit);
        number("sync_feed_changes", out.syncFeedChanges);
        text("common_config_version", out.commonConfigVersion);
        if (root.isMember("common_config")) {
            const Json::Value& pairs = root["common_config"];
            if (!pairs.isObject()) {
                error = "common_config in " + path + " is not an object";
                return -1;
            }
            // The file's object replaces the built-in pairs instead of adding to them, so a file
            // with its own common_config must repeat "common.sharePageNums" to keep it.
            out.commonConfig.clear();
            for (const std::string& key : pairs.getMemberNames())
                out.commonConfig[key] = pairs[key].asString();
        }
        if (root.isMember("sensitive_words")) {
            const Json::Value& words = root["sensitive_words"];
            if (!words.isArray()) {
                error = "sensitive_words in " + path + " is not an array";
                return -1;
            }
            // This list replaces the default too: an empty array leaves no words, and empty texts
            // are dropped.
            out.sensitiveWords.clear();
            for (const Json::Value& word : words)
                if (!word.asString().empty())
                    out.sensitiveWords.push_back(word.asString());
        }
        if (root.isMember("seed"))
            out.seed = root["seed"].asBool();
        if (root.isMember("verbose"))
            out.verbose = root["verbose"].asBool();
    } catch (const Json::Exception& e) {
        error = "bad value in " + path + ": " + e.what();
        return -1;
    }
    return 0;
}

int COptionsParser::Parse(int argc, const char* const* argv, COptions& out, std::string& error)
{
    // The configuration file first, so that the command line overrides it.
    for (int i = 1; i + 1 < argc; ++i) {
        // With several --config options the files load in order and later ones override earlier
        // ones. A --config without a value is passed over by this loop and refused by the next.
        if (std::string(argv[i]) == "--config") {
            out.configFile = argv[i + 1];
            if (LoadConfig(out.configFile, out, error) != 0)
                return -1;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves the loop's own i onto the option's value, so the loop does not see that value as
        // an option. At the end of the arguments it returns false and the chain falls through to
        // the bad option branch.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc)
                return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        int64_t n = 0;
        // The files are loaded by now, so a broken one gives -1 even when help was asked for.
        if (arg == "--help" || arg == "-h") {
            error = Usage();
            return 1;
        } else if (arg == "--seed") {
            out.seed = true;
        } else if (arg == "--verbose") {
            out.verbose = true;
        } else if (arg == "--data" && value(v)) {
            out.dataDir = v;
        } else if (arg == "--bind" && value(v)) {
            out.bind = v;
        } else if (arg == "--config" && value(v)) {
            // The file was applied by the first loop; loading it again here would undo options
            // that stand before it on the command line.
            continue;
        } else if ((arg == "--http-port" || arg == "--https-port" || arg == "--xmpp-port") && value(v) &&
                   ParseInt(v, 0, 65535, n)) {
            (arg == "--http-port"    ? out.httpPort
             : arg == "--https-port" ? out.httpsPort
                                     : out.xmppPort) = static_cast<int>(n);
        } else if (arg == "--log-level" && value(v) && ParseInt(v, 0, 3, n)) {
            out.logLevel = static_cast<int>(n);
        } else if (arg == "--sync-feed-changes" && value(v) && ParseInt(v, 1, 1000000, n)) {
            out.syncFeedChanges = n;
        } else {
            // Unknown names, missing values and numbers out of range all end here. For
            // "--http-port 70000", value() has taken the number but ParseInt refuses it, and arg
            // still names the option in the message.
            error = "bad option " + arg + "\n" + Usage();
            return -1;
        }
    }
    // Done after both sources, so an empty "data" in the file or an empty --data also gets the
    // default folder.
    if (out.dataDir.empty())
        out.dataDir = plat::Folders::Join(plat::Folders::DataDir(), "Tansy/localcloud");
    // Only the final values count: http_port 70000 in the file passes if the command line gives
    // --http-port 8080. The account must be set even without --seed.
    if (out.httpPort < 0 || out.httpPort > 65535 || out.httpsPort < 0 || out.httpsPort > 65535 ||
        out.xmppPort < 0 || out.xmppPort > 65535 || out.logLevel < 0 || out.logLevel > 3 || out.threads < 2 ||
        out.account.empty() || out.caldavSyncLimit < 1 || out.syncFeedChanges < 1 ||
        out.syncFeedChanges > 1000000 || out.maxConnections < 0 || out.xmppMaxConnections < 0 ||
        out.xmppSignInTimeoutMs < 1) {
        error = "bad settings (ports 0..65535, log level 0..3, threads >= 2, an account, a sync limit >= 1, "
                "feed changes 1..1000000, connection limits >= 0, a sign-in time >= 1 ms)";
        return -1;
    }
    return 0;
}

} // namespace localcloud
