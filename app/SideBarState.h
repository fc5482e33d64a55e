// CSideBarState: what the program last told the virtual drive's side bar, and the marks the task-list
// window sends it again. Written from the engine's threads (remote scans) and the task-list window's
// side-bar thread, so the text and the marks are kept under one lock.
//
// The text is "state;number;first;second", with "NULL" for a number of 0 and an empty first text. A
// state of 0 keeps the previous text (sent again); the marks: 1 sets the remote-scan mark and 2 clears
// it; 3, 4 and 7 set their own mark and clear the other two; 5 sets the fifth mark and 6 clears it.
#pragma once

#include <mutex>
#include <string>

class CSideBarState
{
public:
    struct Marks
    {
        int remoteScan = 0;
        int state3 = 0;
        int state4 = 0;
        int state7 = 0;
        int state5 = 0;
    };

    // The text to send for this state: rebuilt unless the state is 0; empty when there is none yet.
    std::string Rebuild(int state, int number, const std::string& first, const std::string& second);
    void UpdateMarks(int state);
    Marks GetMarks() const;
    std::string Text() const;

private:
    mutable std::mutex m_lock;
    std::string m_text;
    Marks m_marks;
};
