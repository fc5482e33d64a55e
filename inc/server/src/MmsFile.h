// CMmsFile: the content of one saved MMS part (its Base64 text decoded exactly, DecodeBase64Exactly)
// written to the part's file whole or not at all (a temporary file beside it, flushed, then renamed
// over it). A failed or interrupted save leaves no partial file, and two fetches of one message at once
// each leave a complete file. Used by CIMsg::parseMsgAttachMent and CIMsg::DownLoadMsgAttachmentByURL.
#pragma once

#include <string>

class CMmsFile
{
public:
    CMmsFile() = delete;

    // Replaces path with bytes: written to a new temporary file in path's folder, flushed to disk and
    // renamed onto path. False (path untouched, no temporary file left) on any failure.
    static bool Write(const std::string& path, const std::string& bytes);
};
