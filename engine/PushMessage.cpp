// Push message stanzas (PushMessage.h).
#include "engine/PushMessage.h"

#include "platform/markup/Markup.h"
#include "platform/misc/TextLog.h"

// Turns received stanzas into plain records and passes on those meant for the signed-in account.
// ReadBoshBody reads a whole reply and calls this function for each message in it;
// DeliverPushMessage checks the addresses before it looks at the content. A message that lacks a
// part comes back with the fields read so far and the rest empty.
tagPushMessage ReadPushMessage(const CMarkup& at)
{
    tagPushMessage message;
    CMarkup xml(at);
    message.from = xml.GetAttrib("from");
    message.to = xml.GetAttrib("to");
    if (!xml.IntoElem() || !xml.FindElem("event") || !xml.IntoElem())
        return message;
    if (xml.FindElem("eventid"))
        message.eventId = xml.GetData();
    // Finding eventid moved the position forward; without the reset, items standing before it
    // would be missed.
    xml.ResetMainPos();
    for (const char* step : {"items", "item", "data"}) {
        if (!xml.FindElem(step) || !xml.IntoElem())
            return message;
    }
    if (xml.FindElem("itemIDList"))
        message.itemId = xml.GetData();
    return message;
}

tagBoshBody ReadBoshBody(const std::string& response)
{
    tagBoshBody body;
    CMarkup xml;
    xml.SetDoc(response);
    if (!xml.FindElem("body") || xml.GetAttrib("type") == "terminate")
        return body;
    body.open = true;
    body.sid = xml.GetAttrib("sid");
    body.success = xml.FindChildElem("success");
    // The search for success moved the child position, so messages ahead of it need a fresh start.
    xml.ResetChildPos();
    while (xml.FindChildElem("message")) {
        // Going into the element on a copy leaves the loop's own position on this child, ready for
        // the next search.
        CMarkup message(xml);
        message.IntoElem();
        body.messages.push_back(ReadPushMessage(message));
    }
    return body;
}

bool IsAddressedTo(const tagPushMessage& message, const std::string& account, const std::string& domain)
{
    const std::string bare = account + "@" + domain;
    // The slash is part of the comparison: for "ann@d", "ann@d/pc" matches and "ann@dx" does not.
    return message.from == domain &&
           (message.to == bare || message.to.compare(0, bare.size() + 1, bare + "/") == 0);
}

bool DeliverPushMessage(const tagPushMessage& message, const std::string& account, const std::string& domain,
                        const char* logName, IPushSink& sink)
{
    if (!IsAddressedTo(message, account, domain)) {
        TANSY_SYNC_LOG(misc::LOG_WARN, "%s: message from [%s] to [%s] ignored", logName, message.from.c_str(),
                       message.to.c_str());
        return false;
    }
    // Tested before the item id, which a calendar push does not need. Other event ids count as
    // folder pushes if they name an item.
    if (message.eventId == kPushEventCalendar) {
        sink.OnCalendarPushed();
        return true;
    }
    if (message.itemId.empty()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "%s: push message without item id", logName);
        return false;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "%s pushmsg, remoteid:%s", logName, message.itemId.c_str());
    sink.OnFolderPushed(message.itemId);
    return true;
}
