// CSdkSession: the re-initialisation that the folder, file and transfer exports run right before their
// call, so that a server class sends with the session as it is now: account, service address, token
// and device id from CAas, and the current app session id (the initialisation after a sign-in passes
// an empty one). The classes store their header block whole under one shared lock, so a
// re-initialisation never races a request in flight on another thread.
#pragma once

#include <string>

class CSdkSession
{
public:
    CSdkSession() = delete;

    static void ReinitCatalog();
    static void ReinitContent();
    static void ReinitTransfers();
    // The line a transfer task's header gets: "x-app-sessionid: <id>" and CR LF.
    static std::string HeaderLine(const std::string& sessionId);

private:
    using InitFunction = void (*)(const std::string& user, const std::string& address,
                                  const std::string& token, const std::string& deviceId,
                                  const std::string& sessionId);

    static void Reinit(InitFunction init);
};
