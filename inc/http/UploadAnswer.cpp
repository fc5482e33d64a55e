// Reading an upload servlet's answer (see UploadAnswer.h).
#include "inc/http/UploadAnswer.h"

#include "platform/markup/Markup.h"

bool CUploadAnswer::ResultCode(const std::string& answer, std::string& code)
{
    code.clear();
    CMarkup doc;
    doc.SetDoc(answer); // a document that is not well formed may still hold the element
    if (!doc.FindElem("resultCode"))
        return false;
    code = doc.GetData();
    return true;
}
