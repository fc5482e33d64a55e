// Runs a test in a named time zone of the system's time-zone database (TZ), and gives back the zone the
// process had when the scope ends. Calendar times are checked as local wall-clock texts in that zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace apptest {

class CLocalZone
{
public:
    explicit CLocalZone(const std::string& zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~CLocalZone()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    CLocalZone(const CLocalZone&) = delete;
    CLocalZone& operator=(const CLocalZone&) = delete;

    // "YYYY-MM-DD HH:MM" of an instant in the zone.
    static std::string Text(std::time_t instant)
    {
        std::tm local{};
        char text[32] = "";
        if (localtime_r(&instant, &local))
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
        return text;
    }
    // The instant of a local "YYYY-MM-DD HH:MM" in the zone.
    static std::time_t At(int year, int month, int day, int hour = 0, int minute = 0)
    {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_isdst = -1;
        return std::mktime(&local);
    }

private:
    std::optional<std::string> m_old;
};

} // namespace apptest
