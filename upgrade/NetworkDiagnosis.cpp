// The download module's network diagnosis (NetworkModule.h): fixed tools started with argument vectors,
// their output appended to Route.log. The host comes from the download URL, so it is passed only when
// it is a plain host name or IP address (never something a tool could read as an option).
#include "upgrade/NetworkModule.h"

#include "platform/core/FileIo.h"
#include "platform/core/Folders.h"
#include "platform/misc/TextLog.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using misc::LOG_INFO;

namespace {

// The URL's host, or "" when there is none or it is not a host name or an IP literal.
std::string CheckedHost(const char* url)
{
    std::string host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2); // an IPv6 literal
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.')
        return {};
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return {};
    return host;
}

// Runs one tool with its output going to fd; a tool that is not installed is noted and skipped.
void RunTool(int fd, const std::vector<std::string>& args)
{
    std::string line = "$";
    for (const std::string& arg : args)
        line += " " + arg;
    plat::WriteAll(fd, line + "\n");

    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        plat::WriteAll(fd, std::string(args[0]) + ": not available\n");
        return;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string CNetworkModule::GetLogFolder()
{
    const std::string folder = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log/LogPath");
    plat::Folders::MakeDirs(folder, 0700);
    return folder;
}

void CNetworkModule::DiagnoseNetwork(const char* url)
{
    const std::string path = plat::Folders::Join(GetLogFolder(), "Route.log");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "---------------------%04d-%02d-%02d %02d:%02d:%02d------------------------\n",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    plat::WriteAll(fd, stamp);

    RunTool(fd, {"ip", "addr"});
    const std::string host = CheckedHost(url ? url : "");
    if (host.empty()) {
        plat::WriteAll(fd, "no host to probe\n");
    } else {
        // Bounded: four echoes, and a route of at most 20 hops with one probe of 2 s each.
        RunTool(fd, {"ping", "-c", "4", "-W", "2", host});
        RunTool(fd, {"traceroute", "-q", "1", "-w", "2", "-m", "20", host});
    }
    close(fd);
    TANSY_LOG(LOG_INFO, "network diagnosis written to %s", path.c_str());
}
