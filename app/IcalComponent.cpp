// CIcalComponent (see IcalComponent.h).
#include "app/IcalComponent.h"

#include <libical/ical.h>

#include <cstdlib>

CIcalComponent::~CIcalComponent()
{
    if (m_component)
        icalcomponent_free(m_component);
}

CIcalComponent& CIcalComponent::operator=(CIcalComponent&& other) noexcept
{
    if (this != &other) {
        if (m_component)
            icalcomponent_free(m_component);
        m_component = other.m_component;
        other.m_component = nullptr;
    }
    return *this;
}

CIcalComponent CIcalComponent::Parse(const std::string& text)
{
    if (text.empty())
        return CIcalComponent();
    // A malformed line becomes an X-LIC-ERROR property instead of ending the process.
    icalerror_set_errors_are_fatal(0);
    return CIcalComponent(icalparser_parse_string(UnifyLineEnds(text).c_str()));
}

std::string CIcalComponent::UnifyLineEnds(const std::string& text)
{
    // libical ends lines at LF only and keeps a CR inside a line as part of the value, but drops it when
    // it writes the value back: a UID with a stray CR would come back as another UID. A CR that is not
    // part of a CR LF pair ends its line, as it does for readers of old-style line ends.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r')
            out += text[i];
        else if (i + 1 == text.size() || text[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

std::unique_lock<std::mutex> CIcalComponent::Lock()
{
    static std::mutex lock;
    return std::unique_lock<std::mutex>(lock);
}

std::string CIcalComponent::Text() const
{
    if (!m_component)
        return std::string();
    char* text = icalcomponent_as_ical_string_r(m_component);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

bool CIcalComponent::Instant(const icaltimetype& time, std::time_t& out)
{
    if (icaltime_is_null_time(time))
        return false;
    if (time.is_date || time.zone == nullptr) {
        std::tm local{};
        local.tm_year = time.year - 1900;
        local.tm_mon = time.month - 1;
        local.tm_mday = time.day;
        local.tm_hour = time.is_date ? 0 : time.hour;
        local.tm_min = time.is_date ? 0 : time.minute;
        local.tm_sec = time.is_date ? 0 : time.second;
        local.tm_isdst = -1;
        out = std::mktime(&local);
        return out != static_cast<std::time_t>(-1);
    }
    out = icaltime_as_timet_with_zone(time, time.zone);
    return true;
}
