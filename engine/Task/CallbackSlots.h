// Which request an SDK callback answers. The runner-thread tasks send one request each and finish in its
// callback, and the SDK hands a callback nothing of the request it answers. A run that stops waiting
// (CTask::CallbackTimeLimit) leaves its answer owed; were that answer taken when it comes, it would
// finish whatever run is current then with another request's result.
//
// So every request goes out with a callback of its own: a handler has kSlots trampolines, each a
// function of its own address (the SDK keys requests by the callback's address), and a request takes a
// slot no earlier request still owes. A trampoline calls the handler only while its slot is the one the
// current run awaits; an owed answer frees its slot and is dropped.
//
//   task: AwaitCallback<&Handler>() ─► slot s awaited ─► request(..., trampoline s)
//   SDK thread: trampoline s ─► Claim(handler, s) ─► handler   (owed or stray: dropped)
//   runner: NewRun at each start, Abandon at the time limit (awaited ─► owed)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

class CCallbackSlots
{
public:
    static constexpr size_t kSlots = 8;

    // A new run begins: a request the previous run left unanswered is owed from now on.
    static void NewRun();
    // The current run sends a request answered through handler: the slot it goes out on. A free slot
    // when there is one, else the one owed longest (its answer is the least likely still to come).
    static size_t Await(const void* handler);
    // A callback of handler came on slot: true when it answers the current run, which it then owns
    // (Abandon no longer takes it away); an owed slot is freed.
    static bool Claim(const void* handler, size_t slot);
    // The current run stops waiting: its request becomes owed. False when its answer was claimed
    // already and is being handled (the run finishes in a moment).
    static bool Abandon();
    // Answers still owed, of every handler.
    static size_t OwedCount();
};

namespace callbackslots {

template <class F> struct tagHandlerOf;
template <class Ret> struct tagHandlerOf<void (*)(int, const Ret&)>
{
    using Answer = Ret;
};

template <auto Handler, size_t Slot>
void Trampoline(int code, const typename tagHandlerOf<decltype(Handler)>::Answer& answer)
{
    if (CCallbackSlots::Claim(reinterpret_cast<const void*>(Handler), Slot))
        Handler(code, answer);
}

template <auto Handler, size_t... Slot> void* SlotFunction(size_t slot, std::index_sequence<Slot...>)
{
    using Answer = typename tagHandlerOf<decltype(Handler)>::Answer;
    static constexpr std::array<void (*)(int, const Answer&), sizeof...(Slot)> functions = {
        &Trampoline<Handler, Slot>...};
    return reinterpret_cast<void*>(functions[slot]);
}

} // namespace callbackslots

// The callback to send the current run's request with, answered through Handler
// (void (*)(int code, const Answer&)).
template <auto Handler> void* AwaitCallback()
{
    const size_t slot = CCallbackSlots::Await(reinterpret_cast<const void*>(Handler));
    return callbackslots::SlotFunction<Handler>(slot, std::make_index_sequence<CCallbackSlots::kSlots>());
}
