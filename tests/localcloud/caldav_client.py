#!/usr/bin/python3
"""The local cloud's CalDAV server driven by a standard client (Debian's python3-caldav).

Discovers the calendar from /.well-known/caldav, signs in from the server's challenge, creates an event
whose DESCRIPTION and LOCATION are empty, reads it back with GET and HEAD, updates and deletes it.

Arguments: the server's HTTPS base address and its CA file; the account and its session token come in
the environment (LOCALCLOUD_ACCOUNT, LOCALCLOUD_TOKEN). Exit 0 when every step passed, 77 when the
caldav module is missing, 1 with the failed step on stderr otherwise.
"""
import os
import sys

try:
    import caldav
    import requests
except ImportError as missing:
    print("python3-caldav is not installed: %s" % missing, file=sys.stderr)
    sys.exit(77)

EVENT = (
    "BEGIN:VCALENDAR\r\n"
    "VERSION:2.0\r\n"
    "PRODID:-//localcloud test//EN\r\n"
    "BEGIN:VEVENT\r\n"
    "UID:standard-client-1\r\n"
    "DTSTAMP:20240105T100000Z\r\n"
    "DTSTART:20240105T120000Z\r\n"
    "DTEND:20240105T130000Z\r\n"
    "SUMMARY:%s\r\n"
    "DESCRIPTION:\r\n"
    "LOCATION:\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n"
)


def check(condition, step):
    if not condition:
        raise AssertionError(step)


def lines(text):
    return [line.strip() for line in text.replace("\r\n", "\n").split("\n")]


def main():
    base, ca_file = sys.argv[1], sys.argv[2]
    client = caldav.DAVClient(
        url=base + "/.well-known/caldav",
        username=os.environ["LOCALCLOUD_ACCOUNT"],
        password=os.environ["LOCALCLOUD_TOKEN"],
        ssl_verify_cert=ca_file,
    )
    principal = client.principal()
    check(isinstance(client.auth, requests.auth.HTTPBasicAuth), "sign-in from the Basic challenge")
    check("/cal/dav/user/86" in str(principal.url), "discovery names the principal: %s" % principal.url)

    calendars = principal.calendars()
    check(len(calendars) == 1, "one calendar in the home set, found %d" % len(calendars))
    calendar = calendars[0]

    event = calendar.save_event(EVENT % "first")
    url = str(event.url)
    got = client.request(url, "GET")
    check(got.status == 200, "GET of the event answers 200, not %s" % got.status)
    body = got.raw if isinstance(got.raw, str) else got.raw.decode("utf-8")
    check("DESCRIPTION:" in lines(body), "the empty DESCRIPTION comes back:\n" + body)
    check("LOCATION:" in lines(body), "the empty LOCATION comes back:\n" + body)
    check("SUMMARY:first" in lines(body), "the summary comes back:\n" + body)
    etag = got.headers.get("ETag", "")
    check(etag != "", "GET answers the entity tag")
    head = client.request(url, "HEAD")
    check(head.status == 200 and head.headers.get("ETag") == etag, "HEAD answers the same entity tag")

    event.data = EVENT % "second"
    event.save()
    again = client.request(url, "GET")
    body = again.raw if isinstance(again.raw, str) else again.raw.decode("utf-8")
    check("SUMMARY:second" in lines(body), "the update is stored:\n" + body)
    check(again.headers.get("ETag") not in ("", etag), "the update changes the entity tag")
    check(len(calendar.events()) == 1, "the calendar lists the one event")

    event.delete()
    gone = client.request(url, "GET")
    check(gone.status == 404, "a deleted event answers 404, not %s" % gone.status)
    check(len(calendar.events()) == 0, "the calendar lists no event after the deletion")
    print("caldav client: every step passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as failure:  # any failure of a step or of the client is the test's failure
        print("caldav client failed: %s: %s" % (type(failure).__name__, failure), file=sys.stderr)
        sys.exit(1)
