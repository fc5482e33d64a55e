// CGuiCalls: how the program's other threads (window endpoints, the network watch, SDK and engine
// callbacks) reach the GUI thread, where every window lives. A call is queued under a mutex and the
// GUI thread is woken through an eventfd that a socket notifier of the GUI thread watches: no other
// thread ever calls into Qt, and the hand-over is one a reader (and ThreadSanitizer, which cannot see
// into Qt's own queues) can follow.
#pragma once

#include <functional>

class CGuiCalls
{
public:
    // Queues the call to run on the GUI thread after the calls queued before it. Any thread, also
    // before the QApplication exists (the calls then wait for it); calls still queued when the
    // program ends are dropped.
    static void Post(std::function<void()> call);
};
