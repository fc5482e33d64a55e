// CServerOperation: the opening every request operation of a server class shares, written once. Made
// first in the operation, it opens the operation's entry and exit trace, takes the snapshot of the
// class's session the request is built from (copied whole under the session lock, ServerBlock.h) and,
// for an XML request, starts the document with its root element; CheckInit is the not-initialised guard.
// The operation's name is given once and serves the trace, the guard's log line and whatever the
// operation logs later (function).
//
//     CServerOperation op("CICatalog::GetDisk", m_block, "getDisk");
//     if (!op.CheckInit())
//         return kNotInitPage;
//     op.xml.AddChildElem("MSISDN", param.MSISDN);
//     return CServerFrame::Exchange(op.session, ...);
//
// The trace names the operation's own source file and line, as a trace placed first in it would. It is a
// detail trace (XLOG_FUNC_TRACE_DETAIL): a request runs per file or folder, and its records are written
// only while the detail trace is on.
#pragma once

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerRequest.h"
#include "platform/markup/Markup.h"

class CServerOperation
{
public:
    // stored is the class's session; root, when given, becomes the document's root element.
    CServerOperation(const char* function, const tagServerBlock& stored, const char* root = nullptr,
                     const char* file = __builtin_FILE(), int line = __builtin_LINE());
    ~CServerOperation(); // closes the trace; out of line, as the trace is the library's own
    CServerOperation(const CServerOperation&) = delete;
    CServerOperation& operator=(const CServerOperation&) = delete;

    // False, with text logged at ERROR under the operation's name, before the class's first init.
    bool CheckInit(const char* text = SERVER_NOT_INIT_TEXT) const;

private:
    XLOGGER::CFuncTrace m_trace; // first: it opens before anything else of the operation runs

public:
    const char* const function;
    const tagServerBlock session;
    CMarkup xml;
};
