// CBoshClient: the push client over HTTP, started in place of CXmppClient when no XMPP server
// answered the first connection attempt. Its worker creates a BOSH session (the first URL of the
// login's list that answers), authenticates in it and then polls, each poll held by the server until
// a push is ready or its wait ends; every message of an answer goes to the client's IPushSink.
//
//   session body ─► sid ─► auth body ─► <success/> ─► poll, poll, ... ─┐
//        ▲                                                              │ transfer failed, status not 200,
//        └──────────── a new session ◄──── not a body, or type="terminate" (the session ended)
//
// A pass that ends without a poll served (no URL answered, the sign-in refused, the session ended at
// once) is followed by a back-off (CPushBackoff: 100 ms doubling up to 5 minutes, one log line per
// pass); a session that served a poll brings the pause back to 100 ms.
//
// CVDBoshClient is the virtual drive's client.
#pragma once

#include "engine/CCUrl.h"
#include "engine/PushBackoff.h"
#include "engine/PushLogin.h"
#include "platform/core/Event.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct tagBoshBody;
class CWorkThread;
class IPushSink;

class CBoshClient
{
public:
    // The sync disk's client, made on first use and never destroyed.
    static CBoshClient* GetInstance();

    CBoshClient(std::string logName, std::string domain, PushLoginSource login, IPushSink& sink);
    virtual ~CBoshClient();
    CBoshClient(const CBoshClient&) = delete;
    CBoshClient& operator=(const CBoshClient&) = delete;

    // Starts the worker once; later calls do nothing.
    bool RunClient();
    // Ends the worker (a post under way is abandoned) and waits for it.
    void StopClient();
    // Tests run the passes on a clock of their own: pause(ms) stands in for the waits between passes and
    // returns true to stop. Set before RunClient.
    void SetPassPause(std::function<bool(int ms)> pause) { m_passPause = std::move(pause); }

private:
    static bool ThreadProc(void* client);
    // One session: create, authenticate, poll until it ends; true once stopped.
    bool Pass();
    bool OpenStream();
    bool Login();
    // One poll; false when the session has ended.
    bool Poll();
    // Posts to url and reads the answer's body element into xml; false unless the transfer completed
    // with status 200 and a body element that does not end the session.
    bool PostBody(const std::string& url, const std::string& body, tagBoshBody& reply);
    bool WaitStop(int ms);
    bool PassPause(int ms);

    const std::string m_logName;
    const std::string m_domain;
    const PushLoginSource m_loginSource;
    IPushSink& m_sink;

    std::unique_ptr<CWorkThread> m_worker;
    OSLib::CCUrl m_http;
    std::string m_response;
    int m_rid = 0;
    std::string m_sessionUrl;
    std::string m_sid;
    tagPushLogin m_login; // of the current session
    CPushBackoff m_backoff;
    std::function<bool(int ms)> m_passPause;
    std::atomic<bool> m_stop{false};
    plat::Event m_wake{true, false};
};

class CVDBoshClient : public CBoshClient
{
public:
    // The virtual drive's client, made on first use and never destroyed.
    static CVDBoshClient* GetInstance();
    using CBoshClient::CBoshClient;
};
