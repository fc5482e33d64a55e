// Small readers for what the portal stand-ins receive outside XML: form bodies
// (application/x-www-form-urlencoded), cookies of a Cookie header and the key="value" pairs of a WSSE
// header line.
#pragma once

#include <map>
#include <string>

namespace localcloud {

class CFormFields
{
public:
    // name -> value of a form body, %XX and "+" decoded; the first of repeated names wins.
    static std::map<std::string, std::string> Parse(const std::string& body);
    // %XX and "+" (a blank, unless plusIsBlank is false: a path) decoded; a "%" without two hex digits
    // stays as it is.
    static std::string Decode(const std::string& text, bool plusIsBlank = true);
    // The value of cookie name in a Cookie header value ("a=1; ssic=..."), "" when absent.
    static std::string Cookie(const std::string& header, const std::string& name);
    // key -> value of `key="value"` pairs separated by "," (blanks around them ignored).
    static std::map<std::string, std::string> QuotedPairs(const std::string& text);
};

} // namespace localcloud
