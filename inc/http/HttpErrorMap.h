// CHttpErrorMap: how a libcurl result becomes what the transport's callers read. Callers compare the
// error numbers of the Windows internet API (12007 name not resolved, 12029 cannot connect, ...; see
// CHttpX::IsWebBreak), so a libcurl code is first turned into the matching number, then into the
// transport's result code (ERR_HTTPX_*). Pure mapping, no I/O.
#pragma once

class CHttpErrorMap
{
public:
    // The internet-API error number for a libcurl code (0 for success).
    static int InternetError(int curlCode);
    // The result of a blocking request. replyStarted: a status line of the reply had arrived when the
    // transfer failed (the failure was then one of reading the reply).
    static int SyncResult(int curlCode, bool replyStarted);
    // The status an asynchronous completion reports, and the body that goes with it: -10 for a
    // network break, -1 for other failures (the error number as text; "0" when reading the reply
    // failed), 0 for success.
    static int AsyncStatus(int curlCode, bool replyStarted);
    static int AsyncErrorNumber(int curlCode, bool replyStarted);
};
