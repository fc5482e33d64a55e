/*
 * Orders two UTF-16 names in one pass with an index into each. Where both indexes stand on a
 * digit, whole digit runs are compared by value; otherwise one case-folded code unit is taken from
 * each. The first difference decides, then which name has text left, and last the leading zeros.
 */
#include "NaturalCompare.h"

#include <QChar>

namespace naturalcompare {
namespace {

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char32_t Folded(char16_t c)
{
    return QChar::toCaseFolded(static_cast<char32_t>(c));
}

} // namespace
} // namespace naturalcompare

using namespace naturalcompare;

int NaturalCompare(std::u16string_view a, std::u16string_view b)
{
    size_t i = 0, j = 0;
    int zerosTie = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const size_t startA = i, startB = j;
            while (i < a.size() && a[i] == u'0')
                ++i;
            while (j < b.size() && b[j] == u'0')
                ++j;
            const size_t digitsA = i, digitsB = j;
            while (i < a.size() && IsDigit(a[i]))
                ++i;
            while (j < b.size() && IsDigit(b[j]))
                ++j;
            // Without leading zeros the longer run is the larger value; equal lengths compare digit by digit.
            const size_t lenA = i - digitsA, lenB = j - digitsB;
            if (lenA != lenB)
                return lenA < lenB ? -1 : 1;
            // Comparing the digits as text avoids a conversion to a number, so runs of any length
            // cannot overflow.
            const int cmp = a.substr(digitsA, lenA).compare(b.substr(digitsB, lenB));
            if (cmp != 0)
                return cmp < 0 ? -1 : 1;
            // Only the first run that differs in zeros sets the tie: "a01" against "a1" has 1 zero
            // against 0, giving 1, but "a01b" against "a1c" still returns -1 by the letters.
            if (zerosTie == 0 && (digitsA - startA) != (digitsB - startB))
                zerosTie = (digitsA - startA) < (digitsB - startB) ? -1 : 1;
            continue;
        }
        const char32_t ca = Folded(a[i]), cb = Folded(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return zerosTie;
}
