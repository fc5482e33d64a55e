// The clipboard calls over QClipboard.
#include "platform/shellqt/OleClipboard.h"

#include "platform/shellqt/DataObjectMime.h"
#include "platform/shellqt/MimeDataObject.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

namespace {

// Null when there is no QGuiApplication (a plain QCoreApplication fails the cast) or the caller is
// on another thread, since Qt's clipboard belongs to the GUI thread.
QClipboard* Clipboard()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

HRESULT OleSetClipboard(IDataObject* data)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return CLIPBRD_E_CANT_OPEN;
    // The clipboard takes ownership of the new mime object and deletes it when its contents are
    // replaced.
    if (data)
        clipboard->setMimeData(new CDataObjectMime(data));
    else
        clipboard->clear();
    return S_OK;
}

HRESULT OleGetClipboard(IDataObject** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return CLIPBRD_E_CANT_OPEN;
    const QMimeData* mime = clipboard->mimeData();
    // Mime data without formats counts as an empty clipboard.
    if (!mime || mime->formats().isEmpty())
        return E_FAIL;
    return CMimeDataObject::FromMimeData(mime, out);
}
