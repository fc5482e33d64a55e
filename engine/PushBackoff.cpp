// The push clients' back-off (PushBackoff.h).
#include "engine/PushBackoff.h"

#include <algorithm>

// Works out each pause one call ahead, within limits raised to at least 1 ms and a cap no lower
// than the first pause.
CPushBackoff::CPushBackoff(int firstMs, int capMs)
    : m_firstMs(std::max(firstMs, 1)), m_capMs(std::max(capMs, m_firstMs)), m_nextMs(m_firstMs)
{
}

int CPushBackoff::NextPauseMs()
{
    const int pause = m_nextMs;
    // Comparing with half the cap keeps the doubling from overflowing; 100 and 1000 give 100, 200,
    // 400, 800, 1000.
    m_nextMs = pause > m_capMs / 2 ? m_capMs : pause * 2;
    ++m_failures;
    return pause;
}

void CPushBackoff::Reset()
{
    m_nextMs = m_firstMs;
    m_failures = 0;
}
