// The XMPP push client (XmppClient.h).
#include "engine/XmppClient.h"

#include "Logger/XLog.h"
#include "engine/PushMessage.h"
#include "engine/PushStanzas.h"
#include "engine/PushTargets.h"
#include "engine/WorkThread.h"
#include "platform/markup/Markup.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <chrono>
#include <cstdlib>

namespace {

// Keeps one push connection going from a single worker thread. Each Pass connects if needed, sends
// the handshake step that the flags call for, then waits for bytes and reacts. Bytes go through
// m_reader to HandlePieces and HandleStanza, which set the flags that the next Pass reads, while
// Drop clears them so that the next Pass starts over. The connection state has no lock, so an
// outside ConnectServer call belongs before RunClient, and StopClient stops the worker before it
// touches the socket.
constexpr int kReceiveWaitMs = 5000;
// Beyond the heartbeat, how long the service may stay silent before the connection counts as dead.
constexpr long long kSilenceGraceSeconds = 30;
constexpr int kAuthRetryMs = 30000;
constexpr int kEntryPauseMs = 200;
constexpr int kIdlePauseMs = 1000;
constexpr int kNetDownPauseMs = 5000;

// The leading decimal number of text, 0 when it has none.
long long LeadingNumber(const std::string& text)
{
    // Text after the digits is ignored, so "300s" gives 300. A number too large for the type is
    // clamped to its limit rather than wrapped.
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

CXmppClient* CXmppClient::GetInstance()
{
    static CXmppClient* const client = new CXmppClient(
        "XmppClient", kPushDomain, SyncDiskPushLogin(EPushTransport::Xmpp), SyncDiskPushSink());
    return client;
}

CVDXmppClient* CVDXmppClient::GetInstance()
{
    static CVDXmppClient* const client =
        new CVDXmppClient("VDXmppClient", kPushDomain, VDPushLogin(EPushTransport::Xmpp), VDPushSink());
    return client;
}

CXmppClient::CXmppClient(std::string logName, std::string domain, PushLoginSource login, IPushSink& sink)
    : m_logName(std::move(logName)), m_domain(std::move(domain)), m_loginSource(std::move(login)),
      m_sink(sink)
{
}

CXmppClient::~CXmppClient()
{
    StopClient();
}

long long CXmppClient::Now()
{
    // The steady clock does not follow changes of the system time, so a corrected wall clock
    // cannot fake a silence. Only differences between two values mean anything.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CXmppClient::WaitStop(int ms)
{
    // StopClient sets both the flag and the event: the event cuts a running wait short, and the
    // flag still answers true if the wait itself ran out.
    return m_wake.Wait(ms) || m_stop.load();
}

bool CXmppClient::ConnectServer()
{
    XLOG_FUNC_TRACE("CXmppClient::ConnectServer");
    if (!m_socket.Create()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Create sock failed!");
        return false;
    }
    // The login is read afresh for each attempt and then kept, so Login, KeepAlive and message
    // delivery use the same account for the whole connection.
    m_login = m_loginSource();
    m_addresses.Parse(m_login.servers);
    std::string address = kPushDefaultAddress;
    int port = kPushDefaultPort;
    for (const std::string& entry : m_addresses.Entries()) {
        // The last colon splits the entry. A port without digits becomes 0 and one such as 70000
        // stays as it is; Connect refuses both with EINVAL, and the loop goes on to the next
        // entry.
        const size_t colon = entry.rfind(':');
        if (colon != std::string::npos && colon > 0) {
            address = entry.substr(0, colon);
            if (colon + 1 < entry.size())
                port = static_cast<int>(LeadingNumber(entry.substr(colon + 1)));
        }
        int error = 0;
        if (m_socket.Connect(address, port, error)) {
            m_connected = true;
            return true;
        }
        m_connected = false;
        TANSY_SYNC_LOG(misc::LOG_INFO, "Connet xmppserver failed!IpAndPort:%s ErrorCode:%d", entry.c_str(),
                       error);
        // A failed connect leaves the socket unusable for another try.
        m_socket.Create();
        // The pause also follows the last entry. With three servers that all time out, an attempt
        // takes about 3 x (5 s + 0.2 s) = 15.6 s, unless a stop ends it at a pause.
        if (WaitStop(kEntryPauseMs))
            return false;
    }
    return false;
}

bool CXmppClient::RunClient()
{
    XLOG_FUNC_TRACE("CXmppClient::RunClient");
    if (!m_worker)
        m_worker = std::make_unique<CWorkThread>(&CXmppClient::ThreadProc, this);
    return true;
}

void CXmppClient::StopClient()
{
    if (!m_worker)
        return;
    // The order matters: the flag and the event first end any wait in Pass, then Stop waits for
    // the worker to leave its loop. Only after that can the stream close be sent and the socket
    // closed without the worker using them at the same time.
    m_stop = true;
    m_wake.Set();
    m_worker->Stop();
    Logout();
    m_socket.Close();
    m_worker.reset();
}

bool CXmppClient::ThreadProc(void* client)
{
    return static_cast<CXmppClient*>(client)->Pass();
}

bool CXmppClient::OpenStream()
{
    XLOG_FUNC_TRACE("CXmppClient::OpenStream");
    if (m_socket.Send(BuildStreamHeader(m_domain)))
        return true;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Xmpp client open stream failed!");
    return false;
}

bool CXmppClient::Login()
{
    XLOG_FUNC_TRACE("CXmppClient::Login");
    // The token stays out of the log, in every form.
    TANSY_SYNC_LOG(misc::LOG_INFO, "Login %s, Account[%s], DeviceId[%s]", m_logName.c_str(),
                   m_login.account.c_str(), m_login.deviceId.c_str());
    // True only means that the stanza was sent. m_loggedIn changes when HandleStanza reads the
    // "success" answer.
    const std::string credential = BuildPushCredential(m_login.account, m_domain, m_login.token);
    return m_socket.Send(BuildAuthStanza(credential, m_login.deviceId));
}

bool CXmppClient::Logout()
{
    return m_connected && m_socket.Send(BuildStreamClose());
}

bool CXmppClient::KeepAlive()
{
    ++m_pingId;
    return m_socket.Send(BuildPingStanza(m_login.account, m_login.deviceId, m_domain, m_pingId));
}

void CXmppClient::Drop()
{
    // The stream close needs the open socket and m_connected still set, so it goes first. The
    // reader is emptied because half a stanza left from this connection would otherwise be joined
    // to the first bytes of the next.
    Logout();
    m_socket.Close();
    m_reader.Clear();
    m_connected = false;
    m_streamOpen = false;
    m_loggedIn = false;
}

bool CXmppClient::Pass()
{
    if (m_stop.load())
        return true;
    // Starts both clocks on the first pass. Left at 0, they would make the first silence look as
    // long as the steady clock's whole reading, and HandleSilence would drop the new connection.
    if (m_lastRecv == 0)
        m_lastRecv = m_lastPing = Now();
    if (!m_connected && !ConnectServer()) {
        WaitStop(kIdlePauseMs);
        return m_stop.load();
    }
    // At most one handshake step goes out per pass, and its answer is read below. When the stream
    // header arrives, HandlePieces only sets m_streamOpen, and the next pass sends the login.
    if (!m_streamOpen)
        OpenStream();
    else if (!m_loggedIn)
        Login();
    std::string bytes;
    switch (m_socket.Receive(bytes, kReceiveWaitMs, m_stop)) {
    case CXmppSocket::EReceive::Data:
        m_reader.Feed(bytes);
        HandlePieces();
        break;
    case CXmppSocket::EReceive::Silence:
        HandleSilence();
        break;
    case CXmppSocket::EReceive::Closed:
        // The service ended the connection: a new one, after a pause that keeps a refusing server
        // from being hammered.
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s: connection closed by the server", m_logName.c_str());
        Drop();
        WaitStop(kIdlePauseMs);
        break;
    }
    return m_stop.load();
}

void CXmppClient::HandleSilence()
{
    const long long now = Now();
    // KeepAlive does not move m_lastPing; only "success" and "iq" do. With a heartbeat of 300 and
    // the last answer at second 1000, silent passes ping from 1300 on, and the check below drops
    // the connection from 1330 on if no answer came.
    if (m_loggedIn && now - m_lastPing >= m_heartbeat)
        KeepAlive();
    if (now - m_lastRecv >= m_heartbeat + kSilenceGraceSeconds) {
        Drop();
        return;
    }
    // A result of 0 leads to the drop, but only after a further wait; a client that is stopping
    // returns from that wait and leaves the stream close to StopClient.
    if (InternetTrackCheckNetState() != 0) {
        WaitStop(kIdlePauseMs);
        return;
    }
    if (WaitStop(kNetDownPauseMs))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "InternetTrackCheckNetState Fail");
    Drop();
}

void CXmppClient::HandlePieces()
{
    std::string piece;
    // One read may hold several pieces, so the loop runs until the reader has no whole piece left;
    // an unfinished one waits there for the next Feed.
    for (;;) {
        switch (m_reader.Next(piece)) {
        case CXmppStreamReader::EPiece::None:
            return;
        case CXmppStreamReader::EPiece::StreamOpen:
            m_streamOpen = true;
            break;
        case CXmppStreamReader::EPiece::StreamClose:
        case CXmppStreamReader::EPiece::Broken:
            TANSY_SYNC_LOG(misc::LOG_INFO, "%s: stream ended by the server", m_logName.c_str());
            Drop();
            return;
        case CXmppStreamReader::EPiece::Stanza:
            HandleStanza(piece);
            if (!m_connected)
                return;
            break;
        }
    }
}

void CXmppClient::HandleStanza(const std::string& stanza)
{
    CMarkup xml;
    xml.SetDoc(stanza);
    if (!xml.FindElem())
        return;
    const std::string name = xml.GetTagName();
    if (name == "success") {
        m_loggedIn = true;
        m_heartbeat = LeadingNumber(xml.GetAttrib("heartbeat"));
        m_lastRecv = m_lastPing = Now();
    } else if (name == "failure") {
        TANSY_SYNC_LOG(misc::LOG_INFO, "鉴权失败：%s: %s", m_logName.c_str(), stanza.c_str());
        // Holds the worker, which reads nothing meanwhile. m_loggedIn stays false, so the next
        // pass sends the login again on the same stream.
        WaitStop(kAuthRetryMs);
    } else if (name == "iq") {
        // Any "iq" counts as a sign of life; its id is not compared with m_pingId.
        m_lastRecv = m_lastPing = Now();
    } else if (name == "message") {
        DeliverPushMessage(ReadPushMessage(xml), m_login.account, m_domain, m_logName.c_str(), m_sink);
    }
}
