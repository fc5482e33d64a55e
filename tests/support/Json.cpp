// JSON helpers of the tests (see Json.h).
#include "support/Json.h"

#include <memory>

namespace testsupport {

std::string JsonText(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    // An empty indentation makes the writer put the whole value on one line.
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

Json::Value ParseJson(const std::string& text, bool* ok)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const bool parsed = reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
    if (ok)
        *ok = parsed;
    // A failed parse may leave a half-filled value behind, so a fresh null value is returned
    // instead.
    return parsed ? value : Json::Value();
}

} // namespace testsupport
