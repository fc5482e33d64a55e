// CSdkFrame: what every export of the facade puts around its one call of the service library. The
// export opens its trace and its frame with KSDK_FRAME("name") and hands its work to Run, which turns a
// C++ exception into the export's initial result (-1 unless the export says otherwise) and an ERROR
// line "Execption Error [Kestrel_SDK::name]" (with the export's arguments where it names them). The
// folder, file and transfer exports run in the session form, which first writes the session line and
// names the session id in the exception line; both show the id only as a mask.
//
// The frame also holds the two steps the asynchronous exports share: registering the caller's
// callback under the request kind, and the untyped callback turned into the service library's type.
// Memory faults are not caught: on Linux there is no way to go on safely after one.
#pragma once

#include "Logger/FuncTrace.h"
#include "inc/server/src/ServerDefine.h"

#include <exception>
#include <string>

// The export's trace (entry and exit records under "Kestrel_SDK::<name>") and its frame, `frame`.
#define KSDK_FRAME(name)                                                                                     \
    XLOG_FUNC_TRACE("Kestrel_SDK::" name);                                                                   \
    const CSdkFrame frame("Kestrel_SDK::" name)
// The same for an export called per file or folder (a transfer, a folder made, a file's details): its
// trace is a detail trace, written only while that is on.
#define KSDK_FRAME_DETAIL(name)                                                                              \
    XLOG_FUNC_TRACE_DETAIL("Kestrel_SDK::" name);                                                            \
    const CSdkFrame frame("Kestrel_SDK::" name)

class CSdkFrame
{
public:
    explicit CSdkFrame(const char* name) : m_name(name) {}

    // work() gives the export's result; an exception gives initial.
    template <class Result, class Work> Result Run(Result initial, Work&& work) const
    {
        return Guarded(initial, nullptr, work);
    }
    // The same; the exception line carries args as "name(args)".
    template <class Result, class Work> Result Run(Result initial, const std::string& args, Work&& work) const
    {
        return Guarded(initial, args.c_str(), work);
    }
    // Writes "CAas::m_strSessionID = <mask>" at DEBUG, then runs work; the exception line carries the
    // mask as the argument.
    template <class Result, class Work> Result RunInSession(Result initial, Work&& work) const
    {
        const std::string session = LogSession();
        return Guarded(initial, session.c_str(), work);
    }

    // Registers callback under kind. A null callback is never registered: a completion never calls a
    // null key, and a registration would bind the null key to this kind for the life of the process.
    static void Register(void* callback, EN_CALLBACK kind);
    // The caller's untyped callback as the function type the service library calls.
    template <class Function> static Function As(void* callback)
    {
        return reinterpret_cast<Function>(callback);
    }
    // Form C of the asynchronous exports: an empty result record whose lpFunction holds the callback
    // (the request key), the callback registered under kind, prepare() (the export's re-initialisation,
    // where it has one), then operation(record), which sends with the asynchronous flag set. The
    // record is the export's own; the callback later gets one the dispatcher parses from the reply.
    template <class Record, class Prepare, class Operation>
    static int SendKeyed(void* callback, EN_CALLBACK kind, Prepare prepare, Operation operation)
    {
        Record record;
        record.lpFunction = As<decltype(record.lpFunction)>(callback);
        Register(callback, kind);
        prepare();
        return operation(record);
    }
    // Form B with the caller's records: the callback registered under kind, then operation(param, ret,
    // the callback as the type the operation takes, and its further arguments such as the user
    // pointer). A null callback blocks in the operation and fills ret.
    template <class Param, class Ret, class Callback, class... Rest, class... Args>
    static int Forward(int (*operation)(const Param&, Ret&, Callback, Rest...), EN_CALLBACK kind,
                       const Param& param, Ret& ret, void* callback, Args... rest)
    {
        Register(callback, kind);
        return operation(param, ret, As<Callback>(callback), rest...);
    }
    // Writes "CAas::m_strSessionID = <mask>" at INFO; the mask.
    std::string LogSession() const;
    // A text argument of an export; null reads as empty.
    static std::string Text(const char* text) { return text ? text : ""; }

    const char* Name() const { return m_name; }

private:
    template <class Result, class Work> Result Guarded(Result initial, const char* args, Work& work) const
    {
        try {
            return work();
        } catch (const std::exception& e) {
            Failed(args, e.what());
        } catch (...) {
            Failed(args, nullptr);
        }
        return initial;
    }

    void Failed(const char* args, const char* what) const;

    const char* m_name;
};
