// The slots that tie SDK callbacks to the run that sent their request (CallbackSlots.h).
#include "engine/Task/CallbackSlots.h"

#include "platform/misc/TextLog.h"

#include <map>
#include <mutex>

namespace {

// A slot goes Free to Awaited in Await, then back to Free when Claim takes its answer, or to Owed
// when the run gives up or is replaced. An Owed slot turns Free once its late answer arrives.
enum class ESlot
{
    Free,
    Awaited,
    Owed,
};

struct tagSlot
{
    ESlot state = ESlot::Free;
    uint64_t owedSince = 0; // order in which slots became owed
};

struct tagSlotState
{
    std::mutex lock;
    std::map<const void*, std::array<tagSlot, CCallbackSlots::kSlots>> slots; // by handler
    const void* awaitedHandler = nullptr;
    size_t awaitedSlot = 0;
    // Set by Claim and cleared by NewRun and Await, so it tells Abandon whether the latest
    // request's answer is already being handled.
    bool claimed = false;
    uint64_t owedOrder = 0;

    // The current run's unanswered request becomes owed.
    void OweAwaited()
    {
        if (!awaitedHandler)
            return;
        tagSlot& slot = slots[awaitedHandler][awaitedSlot];
        slot.state = ESlot::Owed;
        // Pre-increment makes the first owed slot 1, and a smaller number means owed longer.
        slot.owedSince = ++owedOrder;
        awaitedHandler = nullptr;
    }
};

tagSlotState& State()
{
    static tagSlotState* const state = new tagSlotState(); // callbacks may come while the process ends
    return *state;
}

} // namespace

void CCallbackSlots::NewRun()
{
    tagSlotState& state = State();
    std::lock_guard guard(state.lock);
    state.OweAwaited();
    state.claimed = false;
}

size_t CCallbackSlots::Await(const void* handler)
{
    tagSlotState& state = State();
    std::lock_guard guard(state.lock);
    // Runs before the search so that no slot is still Awaited below: each one is either Free or
    // Owed.
    state.OweAwaited();
    auto& slots = state.slots[handler];
    size_t chosen = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].state == ESlot::Free) {
            chosen = i;
            break;
        }
        // Reached only while no Free slot has been met. With all eight owed and owedSince 9, 3, 5,
        // 4, 6, 7, 8, 10, slot 1 is taken; a Free slot met later still replaces the choice.
        if (slots[i].owedSince < slots[chosen].owedSince)
            chosen = i;
    }
    slots[chosen].state = ESlot::Awaited;
    state.awaitedHandler = handler;
    state.awaitedSlot = chosen;
    state.claimed = false;
    return chosen;
}

bool CCallbackSlots::Claim(const void* handler, size_t slot)
{
    tagSlotState& state = State();
    std::lock_guard guard(state.lock);
    const auto found = state.slots.find(handler);
    if (found == state.slots.end() || slot >= kSlots)
        return false;
    tagSlot& entry = found->second[slot];
    if (state.awaitedHandler == handler && state.awaitedSlot == slot && entry.state == ESlot::Awaited) {
        // Freed before the handler runs, so a second callback on this slot matches neither branch
        // and is refused.
        entry.state = ESlot::Free;
        state.awaitedHandler = nullptr;
        state.claimed = true;
        return true;
    }
    if (entry.state == ESlot::Owed) {
        entry.state = ESlot::Free;
        TANSY_SYNC_LOG(misc::LOG_WARN, "An answer came after its task had stopped waiting; dropped");
    }
    return false;
}

bool CCallbackSlots::Abandon()
{
    tagSlotState& state = State();
    std::lock_guard guard(state.lock);
    // With nothing awaited and nothing claimed, this still returns true and OweAwaited changes
    // nothing.
    if (state.claimed)
        return false;
    state.OweAwaited();
    return true;
}

size_t CCallbackSlots::OwedCount()
{
    tagSlotState& state = State();
    std::lock_guard guard(state.lock);
    size_t owed = 0;
    for (const auto& [handler, slots] : state.slots) {
        for (const tagSlot& slot : slots)
            owed += slot.state == ESlot::Owed ? 1 : 0;
    }
    return owed;
}
