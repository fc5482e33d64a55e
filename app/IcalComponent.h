// CIcalComponent: an owned libical component tree, and the one lock every libical call of the program
// is made under. libical keeps process-wide state (its error number, the built-in time zones it loads
// on first use), so the calendar sync's worker and the calendar store never call it at the same time.
#pragma once

#include <ctime>
#include <mutex>
#include <string>

struct icalcomponent_impl;
struct icaltimetype;

class CIcalComponent
{
public:
    CIcalComponent() = default;
    explicit CIcalComponent(icalcomponent_impl* component) : m_component(component) {}
    ~CIcalComponent();
    CIcalComponent(CIcalComponent&& other) noexcept : m_component(other.m_component) { other.m_component = nullptr; }
    CIcalComponent& operator=(CIcalComponent&& other) noexcept;
    CIcalComponent(const CIcalComponent&) = delete;
    CIcalComponent& operator=(const CIcalComponent&) = delete;

    // The text parsed into a tree; empty when libical reads no component from it. Call under Lock().
    // Lines may end in CR LF, LF or a CR alone.
    static CIcalComponent Parse(const std::string& text);
    // The text with every line ended by LF: CR LF and a CR on its own both become LF.
    static std::string UnifyLineEnds(const std::string& text);
    // Held around every libical call.
    static std::unique_lock<std::mutex> Lock();

    // The instant of a date or date-time: UTC as it stands, a zoned time in its zone, a floating time and
    // a date (its midnight) in local time from the system's time-zone database. False for a null time.
    static bool Instant(const icaltimetype& time, std::time_t& out);

    icalcomponent_impl* Get() const { return m_component; }
    explicit operator bool() const { return m_component != nullptr; }
    // The tree as iCalendar text (CR LF lines, folded).
    std::string Text() const;

private:
    icalcomponent_impl* m_component = nullptr;
};
