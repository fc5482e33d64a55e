// A folder in the file manager (XUploadAndDownload.h).
#include "XUploadAndDownload.h"

#include "ScriptArgs.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

HRESULT CXUploadAndDownload::openWindowByCatalog(BSTR strCatalog, LONG* pRet)
{
    // PathText's result is tested for empty before stat, and stat follows links, so a link to a
    // folder passes too.
    const std::string path = mossel::PathText(strCatalog);
    struct stat st
    {
    };
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return mossel::GiveNumber(pRet, -1);
    // A relative path is completed against the current directory, giving the file URL a full path.
    const QString folder = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return mossel::GiveNumber(pRet, QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) ? 0 : -1);
}
