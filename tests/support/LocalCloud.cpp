// The local cloud test fixture: runs the localcloud program as a child process.
#include "support/LocalCloud.h"

#include "support/Json.h"
#include "support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef LOCALCLOUD_BINARY
#error "LOCALCLOUD_BINARY must name the localcloud program (tests/support/CMakeLists.txt)"
#endif

namespace testsupport {

namespace {

// Generous: sanitizer builds start slowly on a busy CI machine.
constexpr int kStartTimeoutMs = 60000;
// Stop can use this twice: once after SIGTERM and again after SIGKILL.
constexpr int kStopTimeoutMs = 30000;

// Waits for the child's exit up to timeoutMs; its wait status, or -1 on time-out.
int WaitExit(pid_t pid, int timeoutMs)
{
    // A pidfd becomes readable when the process ends, which gives a wait with a time-out that does
    // not reap the child. If the kernel refuses the call, the wait below has no time limit.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd pfd{pidfd, POLLIN, 0};
        int rc = 0;
        do {
            rc = poll(&pfd, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        close(pidfd);
        if (rc == 0)
            return -1;
    }
    int status = 0;
    // Reaps the child, so no zombie stays; a signal arriving in the test only restarts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

LocalCloud::LocalCloud() = default;

// The result of Stop is dropped here, so a test that cares about a clean exit has to call Stop
// itself.
LocalCloud::~LocalCloud()
{
    if (Running())
        Stop();
}

std::string LocalCloud::Stderr() const
{
    return m_stderrFile.empty() ? "" : ReadFile(m_stderrFile);
}

::testing::AssertionResult LocalCloud::Start(const LocalCloudOptions& options)
{
    if (Running())
        return ::testing::AssertionFailure() << "the local cloud runs already";
    // Made at the first start and kept, so a restart without a dataDir asks the same folder for
    // "data" again.
    if (!m_temp)
        m_temp = std::make_unique<TempDir>();
    m_dataDir = options.dataDir.empty() ? m_temp->File("data") : options.dataDir;
    m_stderrFile = m_temp->File("localcloud.stderr");

    // Port 0 lets the system pick free ports, so test programs can run side by side; the real
    // numbers come back in the start-up line.
    std::vector<std::string> args = {LOCALCLOUD_BINARY, "--data", m_dataDir, "--http-port", "0",
                                     "--https-port",    "0"};
    if (options.seed)
        args.push_back("--seed");
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here to the exec.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // With close-on-exec the program keeps only the copy that dup2 puts on its standard output, so
    // the pipe ends when that output is closed.
    if (pipe2(out, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "pipe2 failed";
    const int err = open(m_stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Covers a parent that ended before the death signal was set up, as no signal would come
        // then.
        if (getppid() != parent)
            _exit(127);
        dup2(out[1], STDOUT_FILENO);
        // If the file could not be opened, the child keeps the test's own standard error.
        if (err >= 0)
            dup2(err, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must give up its write end, or ReadStartupLine would not see the pipe end when
    // the program dies early and would wait out the whole time-out.
    close(out[1]);
    if (err >= 0)
        close(err);
    if (pid < 0) {
        close(out[0]);
        return ::testing::AssertionFailure() << "fork failed";
    }
    // Set before the start-up line is read, so that Stop can end the child if that fails.
    m_pid = pid;
    ::testing::AssertionResult line = ReadStartupLine(out[0]);
    close(out[0]);
    if (!line) {
        // Ends and reaps the child before its error output is read, so the text in the message is
        // complete.
        Stop();
        return line << "\nlocalcloud stderr:\n" << Stderr();
    }
    // The start-up line alone does not show that HTTPS works; this request also tries the port and
    // the CA file. If it fails the child is left running, and Stop or the destructor ends it.
    const HttpReply health = Get(m_httpsUrl + "/health");
    if (!health.Ok() || health.status != 200 || health.body != "ok")
        return ::testing::AssertionFailure() << "GET /health over HTTPS failed: " << health.error
                                             << " status " << health.status << "\nlocalcloud stderr:\n"
                                             << Stderr();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LocalCloud::ReadStartupLine(int fd)
{
    std::string text;
    // One deadline for the whole line: the time left is worked out anew for each read, so output
    // that trickles in cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        pollfd pfd{fd, POLLIN, 0};
        // The test for left comes first because poll takes a negative time-out as no limit.
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0)
            return ::testing::AssertionFailure() << "no start-up line within " << kStartTimeoutMs << " ms";
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return ::testing::AssertionFailure() << "localcloud ended before its start-up line";
        text.append(buf, static_cast<size_t>(n));
    }
    // A read may bring more than the first line; the rest is dropped.
    m_startupLine = text.substr(0, text.find('\n'));
    bool parsed = false;
    Json::Value json = ParseJson(m_startupLine, &parsed);
    if (!parsed || !json.isObject())
        return ::testing::AssertionFailure() << "start-up line is not JSON: " << m_startupLine;
    // A missing key reads as an empty string or 0 rather than an error. The four values checked
    // below are the ones required; a missing port, account or log file goes unreported.
    m_httpUrl = json["http"].asString();
    m_httpsUrl = json["https"].asString();
    m_httpPort = json["http_port"].asInt();
    m_httpsPort = json["https_port"].asInt();
    m_xmppPort = json["xmpp_port"].asInt();
    m_caFile = json["ca_file"].asString();
    m_account = json["account"].asString();
    m_password = json["password"].asString();
    m_logFile = json["log_file"].asString();
    m_controlToken = json["control_token"].asString();
    if (m_httpUrl.empty() || m_httpsUrl.empty() || m_caFile.empty() || m_controlToken.empty())
        return ::testing::AssertionFailure() << "start-up line lacks addresses: " << m_startupLine;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LocalCloud::Stop()
{
    if (!Running())
        return ::testing::AssertionSuccess();
    // The id is cleared before the child is reaped, since the system may then give the same number
    // to another process.
    const pid_t pid = m_pid;
    m_pid = -1;
    kill(pid, SIGTERM);
    int status = WaitExit(pid, kStopTimeoutMs);
    // Even after SIGKILL the child has to be reaped, and the stop still counts as failed.
    if (status == -1) {
        kill(pid, SIGKILL);
        WaitExit(pid, kStopTimeoutMs);
        return ::testing::AssertionFailure() << "localcloud did not stop within " << kStopTimeoutMs << " ms";
    }
    // The program must answer SIGTERM with exit status 0; death by a signal is a failure too. The
    // message shows the raw wait status, so exit status 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "localcloud ended with status " << status << "\nstderr:\n"
                                             << Stderr();
    return ::testing::AssertionSuccess();
}

HttpReply LocalCloud::Send(HttpRequest request) const
{
    // A bare path such as "/health" gets the plain HTTP address in front; a whole URL is left
    // alone.
    if (request.url.rfind("http://", 0) != 0 && request.url.rfind("https://", 0) != 0)
        request.url = m_httpUrl + request.url;
    // Checked after the URL is complete. A CA file the caller set is kept.
    if (request.caFile.empty() && request.url.rfind("https://", 0) == 0)
        request.caFile = m_caFile;
    return HttpSend(request);
}

HttpReply LocalCloud::Get(const std::string& pathOrUrl) const
{
    HttpRequest request;
    request.url = pathOrUrl;
    return Send(request);
}

// Goes over HTTPS with the control token from the start-up line, so it works only after a
// successful Start. An empty json sends no body.
HttpReply LocalCloud::Control(const std::string& method, const std::string& path,
                              const std::string& json) const
{
    HttpRequest request;
    request.method = method;
    request.url = m_httpsUrl + path;
    request.headers = {"X-LocalCloud-Control-Token: " + m_controlToken, "Content-Type: application/json"};
    request.body = json;
    return Send(request);
}

// Asks the cloud who the caller is, and counts the token as working only if the reply names the
// account. A failed connection also gives false, so false alone does not prove that the token was
// refused.
bool LocalCloud::TokenWorks(const std::string& token, const std::string& account) const
{
    const std::string who = account.empty() ? m_account : account;
    HttpRequest request;
    request.method = "POST";
    request.url = m_httpUrl + "/localcloud/IProbe";
    request.headers = {BasicAuthHeader(who, token)};
    request.body = "<whoAmI/>";
    const HttpReply reply = HttpSend(request);
    return reply.Ok() && reply.status == 200 && reply.body.find(who) != std::string::npos;
}

::testing::AssertionResult LocalCloud::Fault(const FaultSpec& fault)
{
    Json::Value rule;
    rule["path"] = fault.path;
    rule["root"] = fault.root;
    rule["action"] = fault.action;
    rule["status"] = fault.status;
    rule["resultCode"] = fault.resultCode;
    rule["desc"] = fault.desc;
    rule["bytes"] = static_cast<Json::Int64>(fault.bytes);
    rule["ms"] = fault.ms;
    rule["body"] = fault.body;
    rule["count"] = fault.count;
    rule["skip"] = fault.skip;
    const HttpReply reply = Control("POST", "/localcloud/control/faults", JsonText(rule));
    // Ok only says that a reply arrived, so a refusal shows in the status alone.
    if (!reply.Ok() || reply.status != 200)
        return ::testing::AssertionFailure() << "fault rule refused: " << reply.status << " " << reply.body;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LocalCloud::ClearFaults()
{
    const HttpReply reply = Control("POST", "/localcloud/control/faults/clear", "{}");
    if (!reply.Ok() || reply.status != 200)
        return ::testing::AssertionFailure()
               << "clearing faults failed: " << reply.status << " " << reply.error;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LocalCloud::AddAccount(const std::string& account, const std::string& password)
{
    Json::Value body;
    body["account"] = account;
    body["password"] = password;
    const HttpReply reply = Control("POST", "/localcloud/control/accounts", JsonText(body));
    if (!reply.Ok() || reply.status != 200)
        return ::testing::AssertionFailure()
               << "adding account " << account << " failed: " << reply.status << " " << reply.body;
    return ::testing::AssertionSuccess();
}

// An empty account means the cloud's own. Any failure gives an empty string, as does a reply
// without a token, so callers should check for that before using it.
std::string LocalCloud::IssueToken(const std::string& account, const std::string& deviceId)
{
    Json::Value body;
    body["account"] = account.empty() ? m_account : account;
    body["device_id"] = deviceId;
    const HttpReply reply = Control("POST", "/localcloud/control/sessions", JsonText(body));
    bool parsed = false;
    const Json::Value json = ParseJson(reply.body, &parsed);
    if (!reply.Ok() || reply.status != 200 || !parsed)
        return {};
    return json["token"].asString();
}

::testing::AssertionResult LocalCloud::ExpireToken(const std::string& token)
{
    Json::Value body;
    body["token"] = token;
    const HttpReply reply = Control("POST", "/localcloud/control/sessions/expire", JsonText(body));
    // The message gives the status alone and leaves the token out of the test output.
    if (!reply.Ok() || reply.status != 200)
        return ::testing::AssertionFailure() << "expiring the token failed: " << reply.status;
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
