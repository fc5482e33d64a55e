// CUploadAnswer: what an upload server's answer says. The byte-upload servlet answers an XML document
// whose top-level element "resultCode" holds the result; "0" exactly is success.
#pragma once

#include <string>

class CUploadAnswer
{
public:
    // The text of the top-level "resultCode" element; false (code empty) when there is none.
    static bool ResultCode(const std::string& answer, std::string& code);
    static bool IsSuccess(const std::string& code) { return code == "0"; }
};
