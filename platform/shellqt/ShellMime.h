// How clipboard and drag formats look to Qt: a registered format travels as a MIME type that carries
// its name, with the same bytes; the file list (CF_HDROP) travels as "text/uri-list" of file URLs.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <QString>

class CShellMime
{
public:
    static const QString& UriList(); // "text/uri-list"

    // "application/x-shell-clipformat;name=\"<name>\"" for a registered format, "text/uri-list" for
    // CF_HDROP; empty for any other predefined format.
    static QString MimeOf(UINT format);
    // The format a MIME type stands for (registering the name when it is new); 0 for none.
    static UINT FormatOf(const QString& mimeType);
};
