// CWorkThread: the engine's long-running loop on a thread of its own (push-client receive loops, the
// command thread's loops, the task runner). It calls its callback over and over until the callback
// reports that the work is done or the owner stops it, and it can be held between two calls.
//
// The owner holds the object and alone destroys it: a callback that reports done only ends the loop,
// so the owner's later Stop or destruction is safe. A callback may also stop, or even destroy, its own
// worker; the loop then ends once the callback returns. The object must not be moved or copied.
#pragma once

#include <memory>
#include <thread>

class CWorkThread
{
public:
    // Returns true when the work is done.
    using WorkProc = bool (*)(void* userData);

    // Starts the thread at once. When the system refuses a thread, IsStarted() is false and the object
    // behaves as a worker that has finished.
    CWorkThread(WorkProc proc, void* userData);
    // Stops the loop and waits for the thread; from the worker's own callback it only asks the loop
    // to end and lets the thread finish on its own.
    ~CWorkThread();
    CWorkThread(const CWorkThread&) = delete;
    CWorkThread& operator=(const CWorkThread&) = delete;

    bool IsStarted() const { return m_bStarted; }
    // True once the thread has left its loop.
    bool IsDone() const;
    // Waits up to timeoutMs (-1: for ever) for the thread to leave its loop. Not from the callback.
    bool WaitDone(int timeoutMs = -1) const;

    // Ends the loop, waking a held worker, and waits until the thread has left it. Called from the
    // worker's own callback it does not wait: the loop ends when the callback returns.
    void Stop();
    // Holds the worker after the callback call under way; Resume lets it go on.
    void Suspend();
    void Resume();

private:
    struct State;
    static void ThreadProc(std::shared_ptr<State> state);
    bool OnOwnThread() const;

    // Shared with the thread, so that a worker destroyed by its own callback can still finish its loop.
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    bool m_bStarted = false;
};
