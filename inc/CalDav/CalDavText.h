// Text helpers of the CalDAV client: event uids in addresses and back, iCalendar text values and
// content lines (RFC 5545: escaping, folding), and the prefix a reply binds to a namespace.
//
// A uid names a resource: it travels percent-encoded as one path segment (UrlEncode; a uid holding
// "?", "#" or blanks would otherwise change the target), and a server's href is decoded back into the
// uid. A uid with "/" or a control character is refused before anything is sent.
#pragma once

#include <string>

// The uid in href: the text between the last "/" and the first ".ics", percent-decoded; "" when
// either is missing or the "/" does not come before ".ics".
std::string ParseUid(const std::string& href);

// A TEXT value as RFC 5545 writes it: "\" "," ";" escaped with a backslash, and every line break (CR
// LF, a lone CR, a lone LF) as "\n", so a value always stays on its content line.
std::string TransferDescription(const std::string& text);

// The prefix reply binds to the namespace quotedUri (the URI in its double quotes, `"DAV:"`): "D"
// for xmlns:D="DAV:", "" for a default declaration xmlns="DAV:". A reply without the URI yields what
// follows its last ":", which names no element, so the parse finds nothing.
std::string NameOfNamespace(const std::string& reply, const std::string& quotedUri);

// The element name of local in the namespace bound to prefix ("D:href", or "href" for "").
std::string PrefixedName(const std::string& prefix, const char* local);

namespace caldav {

// True when uid can name a resource: not empty, no "/" and no control character.
bool UsableUid(const std::string& uid);
// True when text holds a CR or LF (it would end a header line).
bool HasLineBreak(const std::string& text);
// An entity tag for If-Match: put in double quotes unless it is already quoted (also a weak W/"..").
std::string QuotedEtag(const std::string& etag);
// One UTF-8 content line folded as RFC 5545 asks: at most 75 octets per line, continuation lines
// starting with a blank, never inside a character; each line but the last ended by CR LF.
std::string FoldContentLine(const std::string& line);

} // namespace caldav
