// The side bar's last text and marks (SideBarState.h).
#include "app/SideBarState.h"

// Keeps the last side-bar text and the marks, which change separately: Rebuild touches only the
// text and UpdateMarks only the marks. Each method holds the lock throughout and returns copies,
// if anything. Rebuild(3, 0, "", "x") stores "3;NULL;NULL;x", and a later call with state 0
// returns that again.
std::string CSideBarState::Rebuild(int state, int number, const std::string& first, const std::string& second)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (state != 0) {
        m_text = std::to_string(state) + ";" + (number != 0 ? std::to_string(number) : "NULL") + ";" +
                 (first.empty() ? "NULL" : first) + ";" + second;
    }
    return m_text;
}

void CSideBarState::UpdateMarks(int state)
{
    std::lock_guard<std::mutex> lock(m_lock);
    switch (state) {
    case 1:
    case 2:
        m_marks.remoteScan = state == 1 ? 1 : 0;
        break;
    case 3:
    case 4:
    case 7:
        m_marks.state3 = state == 3 ? 1 : 0;
        m_marks.state4 = state == 4 ? 1 : 0;
        m_marks.state7 = state == 7 ? 1 : 0;
        break;
    case 5:
    case 6:
        m_marks.state5 = state == 5 ? 1 : 0;
        break;
    // Other states, 0 included, leave the marks unchanged.
    default:
        break;
    }
}

CSideBarState::Marks CSideBarState::GetMarks() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_marks;
}

std::string CSideBarState::Text() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_text;
}
