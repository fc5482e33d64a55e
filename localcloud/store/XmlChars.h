// The characters XML 1.0 allows in a text: tab, line feed, carriage return and everything from U+0020
// up, except the UTF-16 surrogates and U+FFFE, U+FFFF. pugixml reads references to the others ("&#1;")
// and raw control characters without complaint, so what must hold XML's characters only (names,
// operation-log records) is checked here.
#pragma once

#include <string>

namespace localcloud {

class CXmlChars
{
public:
    CXmlChars() = delete;

    // False when the UTF-8 text holds a character XML 1.0 does not allow.
    static bool Allowed(const std::string& text);
    // The XML document with every character reference to NUL ("&#0;", "&#x00;") outside CDATA,
    // comments and processing instructions written as "&#xFFFF;": pugixml decodes the reference into a
    // NUL byte, which cuts the text short where it stands ("a&#0;b" reads as "a"), while U+FFFF reaches
    // the reader and fails Allowed. False (out untouched) when the document holds none.
    static bool MarkNulReferences(const std::string& xml, std::string& out);
};

} // namespace localcloud
