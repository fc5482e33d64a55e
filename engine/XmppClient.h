// CXmppClient: the push client over TCP. After login the command thread makes one connection attempt
// (ConnectServer); when it succeeds the client's worker (RunClient) opens the stream, authenticates
// with SASL mechanism TOKEN, reads what the service pushes, pings when the service falls silent and
// reconnects when the connection ends. Each push message is handed to the client's IPushSink; the
// sync-disk client's sink asks the command thread for a remote scan of the pushed folder.
//
//   ConnectServer ─► OpenStream ─► (stream header arrives) ─► Login ─► (success) ─► logged in
//        ▲                                                                              │
//        └───────────── Drop: silence past heartbeat + 30 s, network down, closed ◄─────┘
//
// The bytes received are cut into stanzas by CXmppStreamReader, so a stanza split over two reads, or
// several stanzas in one read, are each handled whole. CVDXmppClient is the virtual drive's client.
#pragma once

#include "engine/CommaList.h"
#include "engine/PushLogin.h"
#include "engine/XmppSocket.h"
#include "platform/core/Event.h"
#include "platform/markup/XmppStreamReader.h"

#include <atomic>
#include <memory>
#include <string>

class CWorkThread;
class IPushSink;

class CXmppClient
{
public:
    // The sync disk's client, made on first use and never destroyed.
    static CXmppClient* GetInstance();

    CXmppClient(std::string logName, std::string domain, PushLoginSource login, IPushSink& sink);
    virtual ~CXmppClient();
    CXmppClient(const CXmppClient&) = delete;
    CXmppClient& operator=(const CXmppClient&) = delete;

    // One connection attempt over the login's address list; true when a server accepted.
    bool ConnectServer();
    // Starts the worker once; later calls do nothing.
    bool RunClient();
    // Ends the worker and waits for it (it sends the stream close first when connected).
    void StopClient();

private:
    static bool ThreadProc(void* client);
    // One pass of the worker's loop; true once stopped.
    bool Pass();
    bool OpenStream();
    bool Login();
    bool Logout();
    bool KeepAlive();
    void HandleSilence();
    void HandlePieces();
    void HandleStanza(const std::string& stanza);
    void Drop();
    // Waits up to ms; true when the client is stopping.
    bool WaitStop(int ms);
    static long long Now();

    const std::string m_logName;
    const std::string m_domain;
    const PushLoginSource m_loginSource;
    IPushSink& m_sink;

    std::unique_ptr<CWorkThread> m_worker;
    CXmppSocket m_socket;
    CXmppStreamReader m_reader;
    bool m_connected = false;
    bool m_streamOpen = false;
    bool m_loggedIn = false;
    std::atomic<bool> m_stop{false};
    plat::Event m_wake{true, false};
    int m_pingId = 1;
    CommaList m_addresses;
    tagPushLogin m_login; // of the current connection

    long long m_lastRecv = 0;
    long long m_lastPing = 0;
    long long m_heartbeat = 300;
};

class CVDXmppClient : public CXmppClient
{
public:
    // The virtual drive's client, made on first use and never destroyed.
    static CVDXmppClient* GetInstance();
    using CXmppClient::CXmppClient;
};
