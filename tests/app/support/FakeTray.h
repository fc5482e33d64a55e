// A tray that records what the application object asks of it, in place of the notification-area icon.
#pragma once

#include "app/TrayUi.h"

#include <mutex>
#include <string>
#include <vector>

namespace apptest {

// Turns each tray request into one line of text, a word or two plus its arguments, so
// PopupTrayMenu(1, 0) is kept as "menu 1 0". The overrides all go through Record, which appends
// under the lock, so the list holds the order in which calls got it. A test reads the list with
// Calls and empties it with Clear between phases.
class FakeTray : public ITrayUi
{
public:
    void ShowState(int state) override { Record("state " + std::to_string(state)); }
    void PopupTrayMenu(int atCursor, int enableItems) override
    {
        Record("menu " + std::to_string(atCursor) + " " + std::to_string(enableItems));
    }
    void PostEvent(int event) override { Record("event " + std::to_string(event)); }
    void ShowProgressTip() override { Record("tip"); }
    void HideTips() override { Record("hide"); }
    void ShowTrayTip(int kind) override { Record("tray tip " + std::to_string(kind)); }
    void NewVersionNotice(const std::wstring& version) override
    {
        Record("new version " + std::string(version.begin(), version.end()));
    }
    void ForcedUpgradeNotice(const std::wstring& url) override
    {
        Record("forced upgrade " + std::string(url.begin(), url.end()));
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The copy is made while the lock is held, so a test can walk the result while another
        // thread still records.
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.clear();
    }

private:
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(std::move(call));
    }

    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

} // namespace apptest
