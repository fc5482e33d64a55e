// Masking of secrets in what the local cloud logs: credential headers (Authorization, Cookie,
// x-SKey, x-app-sessionid, the control token) and token- or password-like fields in XML, JSON, form
// bodies and query strings, the app-password session id and the single-sign-on pass included. A masked
// value shows only its length, e.g. "***(32)".
#pragma once

#include <cstddef>
#include <string>

namespace localcloud {

class CMask
{
public:
    static bool IsSecretHeader(const std::string& name);
    // The value as it may be logged.
    static std::string HeaderValue(const std::string& name, const std::string& value);
    // Texts are cut to this many bytes before they are masked.
    static constexpr size_t kMaxText = 4096;

    // The text with the values of secret fields masked.
    static std::string Text(const std::string& text);
    static std::string Hide(const std::string& secret);
};

} // namespace localcloud
