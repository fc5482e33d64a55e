// What the local cloud's CalDAV routes share (CalDav.cpp: targets, discovery, events, notifications;
// CalDavReports.cpp: the reports): the calendar store, the parsed target of a request and the paths
// of an account's principal, collection and events.
#pragma once

#include "localcloud/store/CalendarStore.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CCloud;
class CReply;
class CRequest;
struct CQName;

struct CCalDavContext
{
    explicit CCalDavContext(CCloud& owner);

    CCloud& cloud;
    CCalendarStore store;
};

enum class ECalDavTarget
{
    Root, // "/cal/dav/" and "/cal/dav/user/": where discovery lands; names the caller's principal
    Principal,
    Collection,
    Event,
};

struct CCalDavTarget
{
    ECalDavTarget kind = ECalDavTarget::Principal;
    std::string principal; // "86" + account, decoded
    std::string name;      // an event's name without ".ics", decoded
};

// The paths of an account's calendar as hrefs (names percent-encoded).
struct CCalDavPaths
{
    explicit CCalDavPaths(const std::string& account);
    std::string Event(const std::string& name) const;
    // The href of a root target: its path with a trailing slash.
    static std::string RootOf(const std::string& target);

    std::string principal;
    std::string collection;
};

// The properties a PROPFIND without a prop list returns.
std::vector<CQName> DefaultProperties(ECalDavTarget kind);
// The properties asked of target (object: the event, for an event target) into response: a propstat
// 200 with those it has, a propstat 404 with the others.
void AddProperties(CCalDavContext& context, const CRequest& request, const CCalDavTarget& target,
                   const std::optional<CCalendarObject>& object, const std::vector<CQName>& asked,
                   pugi::xml_node response);

// REPORT on the collection: sync-collection, calendar-multiget, calendar-query.
void Report(CCalDavContext& context, CRequest& request, CReply& reply);

} // namespace localcloud
