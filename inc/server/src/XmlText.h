// Elements written as text, for the bodies that are run together by hand instead of built with the XML
// kit: every value is escaped, so a value holding "&" or "<" arrives as it was given and never breaks
// the document, and plain values go out exactly as written.
#pragma once

#include <string>

inline std::string XmlEscaped(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// "<name>value</name>" with the value escaped.
inline std::string XmlTextElement(const char* name, const std::string& value)
{
    return std::string("<") + name + ">" + XmlEscaped(value) + "</" + name + ">";
}
