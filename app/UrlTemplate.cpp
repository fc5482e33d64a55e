// Config.ini address templates (UrlTemplate.h).
#include "app/UrlTemplate.h"

// Fills the template in a local string that is moved to out at the very end, so running short of
// values halfway leaves the caller's text as it was.
bool FillUrlTemplate(const std::string& format, const std::vector<std::string>& values, std::string& out)
{
    std::string filled;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A '%' that ends the template has no character after it to look at and is copied as text.
        if (format[i] != '%' || i + 1 >= format.size()) {
            filled += format[i];
        } else if (format[i + 1] == 's') {
            if (next >= values.size())
                return false;
            filled += values[next++];
            ++i;
        } else if (format[i + 1] == '%') {
            filled += '%';
            ++i;
        } else {
            filled += format[i];
        }
    }
    out = std::move(filled);
    return true;
}
