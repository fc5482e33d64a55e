// CPushBackoff: the pause a BOSH push client makes before its next session after one that failed (the
// server refused the sign-in, no URL answered, the session ended before it served a poll). A refused
// sign-in is no passing fault: retried at the first pause for ever, two clients made about twenty
// sessions a second and the engine's log grew by megabytes an hour. So the pause doubles from the first
// pause (the client's 100 ms between passes) up to a cap of minutes, and a session that works brings it
// back to the first pause.
#pragma once

class CPushBackoff
{
public:
    CPushBackoff(int firstMs, int capMs);

    // The pause after one more failure in a row: the first pause, then twice the one before, at most the
    // cap.
    int NextPauseMs();
    // A session worked: the next failure pauses the first pause again.
    void Reset();
    // Failures in a row since the last Reset.
    int Failures() const { return m_failures; }

private:
    const int m_firstMs;
    const int m_capMs;
    int m_nextMs;
    int m_failures = 0;
};
