// JSON as the local cloud's control routes take and give it: a value's compact text, and a text read
// back into a value.
#pragma once

#include <json/json.h>

#include <string>

namespace testsupport {

std::string JsonText(const Json::Value& value);
// The value the text holds; null, with *ok false, when it holds no JSON.
Json::Value ParseJson(const std::string& text, bool* ok = nullptr);

} // namespace testsupport
