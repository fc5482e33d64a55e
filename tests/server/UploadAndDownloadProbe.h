// Test access to CIUploadAndDownload's session (the class names CUploadAndDownloadProbe as a friend).
#pragma once

#include "inc/server/src/IUploadAndDownload.h"

struct CUploadAndDownloadProbe
{
    static tagServerBlock Session() { return CIUploadAndDownload::Session(); }
};
