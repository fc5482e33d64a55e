// CISyncDiskOper: requests of the sync disk that go to an address the caller names (not below a service
// address): the version information of one file (GetFileVerInfo, SyncDiskVersion.cpp), answered with
// the reply text as it came. Unlike the other server classes it has objects: each object knows whether
// it was initialised, while the session (user, address, header block) is shared by all objects and
// replaced by every Init. Compiled into the service library, not exported; nothing creates an object
// yet.
//
// The shared session is a tagServerBlock swapped whole under the library's header lock, so an Init on
// one thread never shows a request on another a half-written header.
#pragma once

#include "inc/server/src/ServerBlock.h"

#include <string>

class CISyncDiskOper
{
public:
    CISyncDiskOper() = default;
    virtual ~CISyncDiskOper() = default;
    CISyncDiskOper(const CISyncDiskOper&) = delete;
    CISyncDiskOper& operator=(const CISyncDiskOper&) = delete;

    bool IsInit() const { return m_bIsInit; }

    // ---- Version reading (SyncDiskVersion.cpp)

    // Stores user and address for every object and builds the shared header block (its own order: no
    // device or Accept line); marks this object initialised. 1, or -1 when the credential could not be
    // encoded (nothing changes: the credential is never sent in the clear).
    int Init(const std::string& user, const std::string& address, const std::string& token,
             const std::string& sessionId);
    // Posts getFileVerInfo for the file to exactly the address of the last Init. Blocking: reply gets
    // the text that came back (UTF-8 as received, or the transport's code as decimal text); the result
    // is the transport's status when it is not 0, else the reply's resultCode (-50 without one). async:
    // the start result; the completion goes to the dispatcher with key, reply is left alone. -1 (and
    // nothing sent) on an object that was never initialised.
    int GetFileVerInfo(const std::string& contentID, std::string& reply, void* key, bool async);

    // The XML declaration of this class's documents.
    static constexpr const char* m_strXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

private:
    friend struct CSyncDiskOperProbe; // tests read the shared session

    // A copy of the shared session, taken whole under the session lock.
    static tagServerBlock Session();

    bool m_bIsInit = false;
    static tagServerBlock m_block;
};
