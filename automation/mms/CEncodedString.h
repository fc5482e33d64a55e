// A WSP Encoded-string-value as the MMS parser keeps it: the charset number (an IANA MIBenum, 106 for
// UTF-8 when the value names none) and the text's bytes as they stand in the file. The parser converts
// no character set; the number is recorded, never used.
#pragma once

#include <string>

class CEncodedString
{
public:
    CEncodedString() = default;
    explicit CEncodedString(const std::string& text) { SetText(text); }

    // The bytes up to the first zero byte.
    std::string Text() const { return m_text.substr(0, m_text.find('\0')); }
    void SetText(const std::string& text) { m_text = text; }
    int Charset() const { return m_charset; }
    void SetCharset(int charset) { m_charset = charset; }
    bool IsEmpty() const { return m_text.empty() || m_text[0] == '\0'; }

    friend bool operator==(const CEncodedString& a, const CEncodedString& b)
    {
        return a.m_charset == b.m_charset && a.Text() == b.Text();
    }

private:
    int m_charset = 106;
    std::string m_text;
};
