// The well-known content types (MmsContentTypes.h), spelled as the system spells them: wildcard types
// with two asterisks, except "application/vnd.wap.multipart.*".
#include "MmsContentTypes.h"

#include <array>

namespace {

// Turns a WSP content type number into its text by position in a fixed table. The order is the
// data: "text/plain" is at 3, "image/jpeg" at 30 and "application/mikey" at 82, so an entry
// inserted or dropped in the middle renames the types after it. The compiler rejects more entries
// than kWellKnownTypeCount, but with fewer it fills the end with null pointers, which
// WellKnownContentType would hand out as if they were types.
constexpr std::array<const char*, mms::kWellKnownTypeCount> kTypes = {
    "*/**", "text/**", "text/html", "text/plain", "text/x-hdml", "text/x-ttml", "text/x-vCalendar", "text/x-vCard",
    "text/vnd.wap.wml", "text/vnd.wap.wmlscript", "text/vnd.wap.wta-event", "multipart/**", "multipart/mixed",
    "multipart/form-data", "multipart/byteranges", "multipart/alternative", "application/**",
    "application/java-vm", "application/x-www-form-urlencoded", "application/x-hdmlc", "application/vnd.wap.wmlc",
    "application/vnd.wap.wmlscriptc", "application/vnd.wap.wta-eventc", "application/vnd.wap.uaprof",
    "application/vnd.wap.wtls-ca-certificate", "application/vnd.wap.wtls-user-certificate",
    "application/x-x509-ca-cert", "application/x-x509-user-cert", "image/**", "image/gif", "image/jpeg",
    "image/tiff", "image/png", "image/vnd.wap.wbmp", "application/vnd.wap.multipart.*",
    "application/vnd.wap.multipart.mixed", "application/vnd.wap.multipart.form-data",
    "application/vnd.wap.multipart.byteranges", "application/vnd.wap.multipart.alternative", "application/xml",
    "text/xml", "application/vnd.wap.wbxml", "application/x-x968-cross-cert", "application/x-x968-ca-cert",
    "application/x-x968-user-cert", "text/vnd.wap.si", "application/vnd.wap.sic", "text/vnd.wap.sl",
    "application/vnd.wap.slc", "text/vnd.wap.co", "application/vnd.wap.coc", "application/vnd.wap.multipart.related",
    "application/vnd.wap.sia", "text/vnd.wap.connectivity-xml", "application/vnd.wap.connectivity-wbxml",
    "application/pkcs7-mime", "application/vnd.wap.hashed-certificate", "application/vnd.wap.signed-certificate",
    "application/vnd.wap.cert-response", "application/xhtml+xml", "application/wml+xml", "text/css",
    "application/vnd.wap.mms-message", "application/vnd.wap.rollover-certificate", "application/vnd.wap.locc+wbxml",
    "application/vnd.wap.loc+xml", "application/vnd.syncml.dm+wbxml", "application/vnd.syncml.dm+xml",
    "application/vnd.syncml.notification", "application/vnd.wap.xhtml+xml", "application/vnd.wv.csp.cir",
    "application/vnd.oma.dd+xml", "application/vnd.oma.drm.message", "application/vnd.oma.drm.content",
    "application/vnd.oma.drm.rights+xml", "application/vnd.oma.drm.rights+wbxml", "application/vnd.wv.csp+xml",
    "application/vnd.wv.csp+wbxml", "application/vnd.syncml.ds.notification", "audio/**", "video/**",
    "application/vnd.oma.dd2+xml", "application/mikey",
};

} // namespace

namespace mms {

const char* WellKnownContentType(int index)
{
    // The sign is tested before the cast, so a negative index never reaches the unsigned
    // comparison. 82 gives the last entry; 83 and -1 both fall back to entry 0, so the result is
    // not null while the table is full. The text is a string literal: callers do not free it, and
    // it stays valid for the whole run.
    return index >= 0 && static_cast<size_t>(index) < kTypes.size() ? kTypes[static_cast<size_t>(index)] : kTypes[0];
}

} // namespace mms
