// CServerCallBack: the completion dispatcher. Every asynchronous request of the service library ends
// in AsyncServerCallback, which the transport calls on its own thread; the dispatcher finds the kind
// that the caller registered for the request's key (the caller's result function), and the kind's
// entry of the dispatch table (ServerCallBackTable.h) parses the reply into the kind's record and
// calls the function.
//
//   caller: AddCallback(fn, kind) -> server class sends with key fn, user u -> transport thread:
//   AsyncServerCallback(body, status, fn, u, head) -> kind -> parser -> fn(result, record)
//
// The registry only grows: a key keeps the kind it was first registered with, for the life of the
// library, so one result function serves one kind. Its lock is never held while a parser or a result
// function runs, so result functions may start requests and register keys themselves.
//
// A started request ends in exactly one call of its result function, whatever its reader does: every
// completion step runs its reader through CompletionResult, so a reader that throws gives -50, never a
// caller left waiting.
#pragma once

#include "inc/server/src/ServerDefine.h"
#include "inc/server/src/ServerRequest.h"

#include <exception>
#include <string>

class CServerCallBack
{
public:
    CServerCallBack() = delete;

    // Registers kind for key unless key is registered already (a different kind is then logged and
    // ignored). A null key is a valid key.
    static void AddCallback(void* key, EN_CALLBACK kind);
    // The completion routine (AsyncHttpCallback). Never throws: an exception of a result function is
    // logged and swallowed.
    static void AsyncServerCallback(const std::string& body, int status, void* key, void* user,
                                    const std::string& statusText);

    // The result a completion hands its result function: the transport's status when it is not 0,
    // else read()'s result (read parses the reply), -50 (logged with name) when read throws.
    template <class Read> static int CompletionResult(int status, const char* name, Read&& read) noexcept
    {
        if (status != 0)
            return status;
        try {
            return read();
        } catch (const std::exception& e) {
            LogReaderFault(name, e.what());
        } catch (...) {
            LogReaderFault(name, "");
        }
        return SERVER_PARSE_ERROR;
    }

private:
    static bool FindKind(void* key, EN_CALLBACK& kind);
    static void LogReaderFault(const char* name, const char* what) noexcept;
};
