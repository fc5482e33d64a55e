// Reading the push service's message stanzas, shared by the XMPP and BOSH clients:
//   <message from="DOMAIN" to="account@DOMAIN/resource"><event><eventid>8</eventid>
//     <items><item><data><itemIDList>folder id</itemIDList></data></item></items></event></message>
// Event 14 announces a calendar change. A message is taken only when it comes from the push domain
// and is addressed to the signed-in account: whatever else arrives on the stream is not a push.
#pragma once

#include "engine/PushSink.h"

#include <string>
#include <vector>

class CMarkup;

struct tagPushMessage
{
    std::string from;
    std::string to;
    std::string eventId;
    std::string itemId;
};

inline constexpr char kPushEventFolder[] = "8";
inline constexpr char kPushEventCalendar[] = "14";

// What the BOSH connection manager's reply body holds for the client: whether it is a body that keeps
// the session (a <body> whose type is not "terminate"), the session id, whether the sign-in
// succeeded, and the message stanzas it carries, in their order. Nothing else of a closed body is read.
struct tagBoshBody
{
    bool open = false;
    std::string sid;
    bool success = false;
    std::vector<tagPushMessage> messages;
};

tagBoshBody ReadBoshBody(const std::string& response);

// Reads the message element at xml's main position.
tagPushMessage ReadPushMessage(const CMarkup& xml);
// Whether the message is addressed to account (any resource) from domain.
bool IsAddressedTo(const tagPushMessage& message, const std::string& account, const std::string& domain);

// Hands one message to the sink. Returns false (nothing delivered) for a message that is not ours or
// that names no folder; logName tells in the log which client spoke.
bool DeliverPushMessage(const tagPushMessage& message, const std::string& account, const std::string& domain,
                        const char* logName, IPushSink& sink);
