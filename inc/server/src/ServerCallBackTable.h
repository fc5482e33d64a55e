// The dispatch table of CServerCallBack: per request kind, the step that turns a completion into a
// call of the caller's result function. Most kinds use the common procedure (DispatchCommon): build
// the kind's record, store the user pointer and the key where the kind carries them, parse the reply
// when the transport succeeded, call the function with (result, record). Kinds with a step of their
// own have a handler function. A range entry routes a block of kinds to one handler.
//
// The result convention: the int that reaches a result function is the transport status when it is
// not 0, else the parser's result (-50 when the parser throws: CServerCallBack::CompletionResult).
#pragma once

#include "inc/server/src/ServerCallBack.h"
#include "inc/toolsHelp/StringCoding.h"
#include "service/Log.h"

#include <string>

struct tagCompletion
{
    const std::string& body;
    int status;
    void* key;
    void* user;
    const std::string& statusText;
    int kind; // the kind registered for key (a range row's handler needs it)
};

struct tagDispatchEntry;
using DispatchHandler = void (*)(const tagCompletion& completion, const tagDispatchEntry& entry);

struct tagDispatchEntry
{
    int iFirstKind;
    int iLastKind;      // iFirstKind for an entry of one kind
    const char* szName; // the member's name, for the exception line ("" for a range)
    DispatchHandler pfnHandle;
    const char* szNullFunctionLog; // ERROR line when the key is null, or nullptr for none
};

// The entry covering kind, or nullptr: such completions are ignored.
const tagDispatchEntry* FindDispatchEntry(int kind);
// Every entry, in kind order (for checks of the table itself).
const tagDispatchEntry* DispatchEntries(size_t& count);

// Flags of DispatchCommon.
enum : unsigned
{
    DISPATCH_USER = 1,     // store the user pointer in the record's pUser before parsing
    DISPATCH_FUNCTION = 2, // store the key in the record's lpFunction after parsing
    DISPATCH_CONVERT = 4,  // hand the parser the body converted from UTF-8 (Utf8ToAnsi)
    DISPATCH_HEAD = 8,     // the parser also reads the raw reply head: Parse(body, head, record)
};

// The common per-kind procedure; Parse is int(const std::string&, Record&) (a by-value text works too),
// or int(body, head, Record&) with DISPATCH_HEAD; the result function void(int, const Record&).
template <class Record, auto Parse, unsigned Flags = 0>
void DispatchCommon(const tagCompletion& completion, const tagDispatchEntry& entry)
{
    Record record;
    if constexpr ((Flags & DISPATCH_USER) != 0)
        record.pUser = completion.user;
    const int result = CServerCallBack::CompletionResult(completion.status, entry.szName, [&] {
        if constexpr ((Flags & DISPATCH_HEAD) != 0)
            return Parse(completion.body, completion.statusText, record);
        else if constexpr ((Flags & DISPATCH_CONVERT) != 0)
            return Parse(Utf8ToAnsi(completion.body), record);
        else
            return Parse(completion.body, record);
    });
    if constexpr ((Flags & DISPATCH_FUNCTION) != 0)
        record.lpFunction = reinterpret_cast<decltype(record.lpFunction)>(completion.key);
    if (!completion.key) {
        if (entry.szNullFunctionLog)
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CServerCallBack::AsyncServerCallback",
                                  "%s", entry.szNullFunctionLog);
        return;
    }
    reinterpret_cast<void (*)(int, const Record&)>(completion.key)(result, record);
}
