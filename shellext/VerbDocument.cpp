// The verb document (VerbDocument.h).
#include "VerbDocument.h"

#include "StatePipeWire.h"

#include "platform/markup/Markup.h"

namespace shellex {

// The root must be added first, since the children go under it. With no paths it stays empty, as
// in <SyncManage/>.
std::string VerbDocument(const std::string& verb, const std::vector<std::string>& paths)
{
    CMarkup doc;
    doc.AddElem(verb);
    for (const std::string& path : paths)
        doc.AddChildElem(verb, path);
    return doc.GetDoc();
}

std::string VerbDocumentBytes(const std::string& verb, const std::vector<std::string>& paths)
{
    return Utf16LeBytes(VerbDocument(verb, paths));
}

} // namespace shellex
