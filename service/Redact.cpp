// Secret masking for logs (see Redact.h). One pass over the text: at each word it decides whether the
// word names a secret and, from the characters around it, where the value starts and ends.
#include "service/Redact.h"

#include "platform/core/TextUtil.h"

#include <algorithm>
#include <cctype>

namespace {

enum class Kind
{
    None,
    Field,
    HeaderLine,
    Authorization,
    Scheme
};

bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

using plat::EndsWithNoCase;
using plat::EqualsNoCase;

Kind Classify(std::string_view word)
{
    if (word == "Basic" || word == "Bearer")
        return Kind::Scheme;
    if (EqualsNoCase(word, "authorization") || EqualsNoCase(word, "proxy-authorization"))
        return Kind::Authorization;
    for (const std::string_view header : {"cookie", "set-cookie", "x-skey", "x-app-sessionid"}) {
        if (EqualsNoCase(word, header))
            return Kind::HeaderLine;
    }
    for (const std::string_view exact : {"c", "st", "credential", "v4digest", "ssic", "appointcode",
                                         "appsessionid", "passid", "verfycode"}) {
        if (EqualsNoCase(word, exact))
            return Kind::Field;
    }
    for (const std::string_view suffix : {"token", "pwd", "password", "passwd", "secret", "secinfo", "secinf",
                                          "key", "sessionid", "ticket"}) {
        if (EndsWithNoCase(word, suffix))
            return Kind::Field;
    }
    return Kind::None;
}

struct Span
{
    size_t begin = 0;
    size_t end = 0;
};

size_t SkipBlanks(std::string_view t, size_t k)
{
    while (k < t.size() && (t[k] == ' ' || t[k] == '\t'))
        ++k;
    return k;
}

size_t LineEnd(std::string_view t, size_t k)
{
    const size_t e = t.find_first_of("\r\n", k);
    return e == std::string_view::npos ? t.size() : e;
}

// From an opening quote at k: the text up to the closing quote, backslash escapes skipped.
Span Quoted(std::string_view t, size_t k)
{
    const char quote = t[k];
    size_t e = k + 1;
    while (e < t.size() && t[e] != quote)
        e += (t[e] == '\\' && e + 1 < t.size()) ? 2 : 1;
    return {k + 1, e < t.size() ? e : t.size()};
}

Span Bare(std::string_view t, size_t k, std::string_view stops)
{
    size_t e = k;
    while (e < t.size() && stops.find(t[e]) == std::string_view::npos)
        ++e;
    return {k, e};
}

constexpr std::string_view kFormStops = "& \t\r\n\"'<>;";
constexpr std::string_view kJsonStops = ",}] \t\r\n";

// Element text after the start tag that ends the word at k; false for an end or empty tag.
bool ElementText(std::string_view t, size_t k, Span& value)
{
    const size_t close = t.find_first_of("<>", k);
    if (close == std::string_view::npos || t[close] != '>' || t[close - 1] == '/')
        return false;
    const size_t start = close + 1;
    constexpr std::string_view cdata = "<![CDATA[";
    if (t.substr(start, cdata.size()) == cdata) {
        const size_t e = t.find("]]>", start + cdata.size());
        value = {start + cdata.size(), e == std::string_view::npos ? t.size() : e};
        return true;
    }
    const size_t e = t.find('<', start);
    value = {start, e == std::string_view::npos ? t.size() : e};
    return true;
}

// Where the value of the secret word t[begin, end) lies, if the text around it gives one.
bool FindValue(std::string_view t, size_t begin, size_t end, Kind kind, Span& value)
{
    const char before = begin > 0 ? t[begin - 1] : '\0';
    if (kind == Kind::Scheme) {
        if (end >= t.size() || t[end] != ' ')
            return false;
        value = Bare(t, end + 1, kFormStops);
        return value.end - value.begin >= 16;
    }
    if (before == '<')
        return ElementText(t, end, value);
    size_t k = end;
    if (before == '"' && k < t.size() && t[k] == '"') { // a JSON member
        k = SkipBlanks(t, k + 1);
        if (k >= t.size() || t[k] != ':')
            return false;
        k = SkipBlanks(t, k + 1);
        value = k < t.size() && t[k] == '"' ? Quoted(t, k) : Bare(t, k, kJsonStops);
        return true;
    }
    if (k < t.size() && t[k] == '[') {
        const size_t e = t.find_first_of("]\r\n", k + 1);
        value = {k + 1, e == std::string_view::npos ? t.size() : e};
        return true;
    }
    k = SkipBlanks(t, k);
    if (k >= t.size() || (t[k] != '=' && t[k] != ':'))
        return false;
    const bool header = t[k] == ':' && kind != Kind::Field;
    k = SkipBlanks(t, k + 1);
    if (header) {
        if (kind == Kind::Authorization) { // keep the scheme word, hide the credential
            size_t w = k;
            while (w < t.size() && std::isalpha(static_cast<unsigned char>(t[w])))
                ++w;
            if (w > k && w < t.size() && t[w] == ' ')
                k = w + 1;
        }
        value = {k, LineEnd(t, k)};
        return true;
    }
    value = k < t.size() && (t[k] == '"' || t[k] == '\'') ? Quoted(t, k) : Bare(t, k, kFormStops);
    return true;
}

// A share link's new extraction code: the element "String" standing first under the root "result" (the
// reply of a link change). Elsewhere "String" is an ordinary list entry and stays readable.
bool IsResultString(std::string_view t, size_t begin, size_t end)
{
    if (t.substr(begin, end - begin) != "String" || begin == 0 || t[begin - 1] != '<')
        return false;
    size_t k = begin - 1;
    while (k > 0 && std::isspace(static_cast<unsigned char>(t[k - 1])))
        --k;
    if (k == 0 || t[k - 1] != '>')
        return false;
    const size_t open = t.rfind('<', k - 1);
    constexpr std::string_view result = "<result";
    return open != std::string_view::npos && t.substr(open, result.size()) == result &&
           !IsWordChar(t[open + result.size()]);
}

// A value masked before ("***(<length>)"), by a caller that names a secret on purpose or by an earlier
// pass: it stays, so its length is not lost.
bool IsMask(std::string_view value)
{
    constexpr std::string_view head = "***(";
    if (value.size() < head.size() + 2 || value.substr(0, head.size()) != head || value.back() != ')')
        return false;
    const std::string_view digits = value.substr(head.size(), value.size() - head.size() - 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string RedactSecrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (!IsWordChar(text[i])) {
            out += text[i++];
            continue;
        }
        size_t j = i;
        while (j < text.size() && IsWordChar(text[j]))
            ++j;
        out.append(text.substr(i, j - i));
        Kind kind = Classify(text.substr(i, j - i));
        if (kind == Kind::None && IsResultString(text, i, j))
            kind = Kind::Field;
        Span value;
        if (kind == Kind::None || !FindValue(text, i, j, kind, value) || value.end == value.begin ||
            IsMask(text.substr(value.begin, value.end - value.begin))) {
            i = j;
            continue;
        }
        out.append(text.substr(j, value.begin - j));
        out += SecretMask(text.substr(value.begin, value.end - value.begin));
        i = value.end;
    }
    return out;
}

std::string SecretMask(std::string_view secret)
{
    return "***(" + std::to_string(secret.size()) + ")";
}
