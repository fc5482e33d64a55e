// CJsonReply: a server's JSON reply read into a JsonCpp value, for the JSON readers of the server
// classes (CIAdressOP's groups and contacts, CIRegister's mobile create). JsonCpp reports some faults of
// its input by throwing (a nesting deeper than its limit: 1001 "[" are enough); a reader returns its
// codes instead, so every reader parses through here.
#pragma once

#include <string>

namespace Json {
class Value;
}

class CJsonReply
{
public:
    CJsonReply() = delete;

    // Parses text (comments allowed) into root. False for anything that is no JSON document, also when
    // the library throws.
    static bool Parse(const std::string& text, Json::Value& root);
};
