// The header fields of one MMS message, in five tables by field code (0x81 to 0xBF): octets, long
// integers, texts, encoded strings, and lists of encoded strings (Bcc, Cc, To). In the first four the
// first value stored for a code stays; the lists take every value in file order. Each table takes only
// the codes of its fields; storeOctet also checks the value by the field's rule.
#pragma once

#include "CEncodedString.h"

#include <map>
#include <string>
#include <vector>

class CPduHeaderSet
{
public:
    // 0 when stored (or a value for the code is already kept), -1 when the field's rule rejects it.
    int storeOctet(int code, int value);
    void storeLong(int code, int value);
    void storeText(int code, const std::string& value);
    void storeEncoded(int code, const CEncodedString& value);
    void appendEncoded(int code, const CEncodedString& value);

    // -1, an empty text, an empty record or an empty list when the code is absent.
    int octetOf(int code) const;
    int longOf(int code) const;
    std::string textOf(int code) const;
    CEncodedString encodedOf(int code) const;
    std::vector<CEncodedString> encodedListOf(int code) const;

    // A stored octet or long, a non-empty text or encoded text, a list with an entry.
    bool IsPresent(int code) const;
    void clear();

private:
    std::map<int, int> m_octets;
    std::map<int, int> m_longs;
    std::map<int, std::string> m_texts;
    std::map<int, CEncodedString> m_encoded;
    std::map<int, std::vector<CEncodedString>> m_lists;
};
