// CJsonReply: parsing a JSON reply without exceptions (see JsonReply.h).
#include "inc/server/src/JsonReply.h"

#include <json/json.h>

#include <exception>
#include <memory>

// Runs JsonCpp's reader over text and drops its error message; if the library throws, root is
// reset to null, so no half-built tree is left behind.
bool CJsonReply::Parse(const std::string& text, Json::Value& root)
{
    try {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        root = Json::Value();
        return false;
    }
}
