// The BOSH push client (BoshClient.h).
#include "engine/BoshClient.h"

#include "Logger/XLog.h"
#include "engine/CommaList.h"
#include "engine/PushMessage.h"
#include "engine/PushStanzas.h"
#include "engine/PushTargets.h"
#include "engine/WorkThread.h"
#include "platform/misc/TextLog.h"

namespace {

constexpr int kEntryPauseMs = 200;
constexpr int kPassPauseMs = 100;
// A session the service keeps refusing is asked for again every 5 minutes at the most, the push
// server's heartbeat.
constexpr int kMaxPassPauseMs = 5 * 60 * 1000;
constexpr int kPollPauseMs = 100;
constexpr long kHttpOk = 200;

} // namespace

CBoshClient* CBoshClient::GetInstance()
{
    // The object is never deleted, so ~CBoshClient does not run for it at exit; only an explicit
    // StopClient ends its worker.
    static CBoshClient* const client = new CBoshClient(
        "BoshClient", kPushDomain, SyncDiskPushLogin(EPushTransport::Bosh), SyncDiskPushSink());
    return client;
}

CVDBoshClient* CVDBoshClient::GetInstance()
{
    static CVDBoshClient* const client =
        new CVDBoshClient("VDBoshClient", kPushDomain, VDPushLogin(EPushTransport::Bosh), VDPushSink());
    return client;
}

CBoshClient::CBoshClient(std::string logName, std::string domain, PushLoginSource login, IPushSink& sink)
    : m_logName(std::move(logName)), m_domain(std::move(domain)), m_loginSource(std::move(login)),
      m_sink(sink), m_backoff(kPassPauseMs, kMaxPassPauseMs)
{
}

CBoshClient::~CBoshClient()
{
    StopClient();
}

bool CBoshClient::RunClient()
{
    XLOG_FUNC_TRACE("CBoshClient::RunClient");
    if (!m_worker)
        m_worker = std::make_unique<CWorkThread>(&CBoshClient::ThreadProc, this);
    return true;
}

void CBoshClient::StopClient()
{
    if (!m_worker)
        return;
    // The flag aborts a post under way and ends the poll loop; the event cuts short a pause. The
    // flag goes first, because the poll loop ignores what its wait returns and looks only at
    // m_stop once it is woken.
    m_stop = true;
    m_wake.Set();
    m_worker->Stop();
    m_worker.reset();
}

bool CBoshClient::ThreadProc(void* client)
{
    return static_cast<CBoshClient*>(client)->Pass();
}

bool CBoshClient::WaitStop(int ms)
{
    return m_wake.Wait(ms) || m_stop.load();
}

bool CBoshClient::PassPause(int ms)
{
    // A replaced pause decides alone how long to wait, but m_stop is still checked after it, so
    // StopClient works with either kind.
    return m_passPause ? m_passPause(ms) || m_stop.load() : WaitStop(ms);
}

bool CBoshClient::PostBody(const std::string& url, const std::string& body, tagBoshBody& reply)
{
    // Post returns 0 for a completed transfer whatever the HTTP status, so a 404 or 502 page is
    // turned away here, before it is parsed. On that path reply is left as the caller made it.
    if (m_http.Post(url, body, m_response, m_stop) != 0 || m_http.Status() != kHttpOk)
        return false;
    reply = ReadBoshBody(m_response);
    return reply.open;
}

bool CBoshClient::OpenStream()
{
    XLOG_FUNC_TRACE("CBoshClient::OpenStream");
    // The request id rises once per body, not per URL: every server in the list is offered the
    // same body. On a fresh client the session request carries 1, the sign-in 2 and the first poll
    // 3; a later session counts on from there.
    const std::string body = BuildBoshSessionBody(m_login.account, m_domain, ++m_rid);
    CommaList urls;
    urls.Parse(m_login.servers);
    for (const std::string& url : urls.Entries()) {
        tagBoshBody reply;
        // An open body without a sid counts as a failure too, since the sign-in and every poll
        // must name the session.
        if (PostBody(url, body, reply) && !reply.sid.empty()) {
            m_sessionUrl = url;
            m_sid = reply.sid;
            return true;
        }
        TANSY_SYNC_LOG(misc::LOG_INFO, "Connet boshserver failed!  IpAndPort = %s", url.c_str());
        if (WaitStop(kEntryPauseMs))
            return false;
    }
    return false;
}

bool CBoshClient::Login()
{
    XLOG_FUNC_TRACE("CBoshClient::Login");
    // The token stays out of the log, in every form.
    TANSY_SYNC_LOG(misc::LOG_INFO, "Login %s, Account[%s], DeviceId[%s]", m_logName.c_str(),
                   m_login.account.c_str(), m_login.deviceId.c_str());
    const std::string credential = BuildPushCredential(m_login.account, m_domain, m_login.token);
    tagBoshBody reply;
    // An answer that leaves the session open is not enough: without the success mark the sign-in
    // was refused, and Pass goes to the back-off.
    if (PostBody(m_sessionUrl, BuildBoshAuthBody(credential, m_login.deviceId, ++m_rid, m_sid, m_domain),
                 reply) &&
        reply.success)
        return true;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Bosh Auth failed!");
    return false;
}

bool CBoshClient::Poll()
{
    tagBoshBody reply;
    if (!PostBody(m_sessionUrl, BuildBoshPollBody(++m_rid, m_sid, m_domain), reply))
        return false;
    // Messages are delivered on the worker's thread, so the next poll goes out only after the sink
    // has taken all of them. An answer with no message still counts as a served poll.
    for (const tagPushMessage& message : reply.messages)
        DeliverPushMessage(message, m_login.account, m_domain, m_logName.c_str(), m_sink);
    return true;
}

bool CBoshClient::Pass()
{
    // Read anew for each session, so a changed account, token or server list takes effect at the
    // next pass; Login and Poll use this copy until the session ends.
    m_login = m_loginSource();
    bool served = false;
    if (OpenStream() && Login()) {
        // Signing in alone does not reset the back-off. A session that ends at its first poll
        // leaves served false and is followed by the growing pause, which keeps a server that
        // accepts and then drops clients from being asked every 100 ms.
        while (!m_stop.load() && Poll()) {
            served = true;
            m_backoff.Reset();
            WaitStop(kPollPauseMs);
        }
    }
    if (m_stop.load())
        return true;
    if (served) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s: session ended, a new one follows", m_logName.c_str());
        return PassPause(kPassPauseMs);
    }
    const int pause = m_backoff.NextPauseMs();
    TANSY_SYNC_LOG(misc::LOG_INFO, "%s: no session (%d failed in a row), the next one in %d ms",
                   m_logName.c_str(), m_backoff.Failures(), pause);
    return PassPause(pause);
}
