/*
 * Builds a read-only form widget describing the given paths, and hands out the page's title and
 * size. Activate creates the widget under the frame's window and Deactivate destroys it; m_widget
 * is the state they share. File details are read during Activate, so a later change on disk shows
 * only after the page is activated again.
 */
#include "LocalPropertyPage.h"

#include "platform/com/TaskMem.h"
#include "platform/shellqt/WidgetHandle.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>

#include <cstring>

namespace {

qint64 SizeOf(const QFileInfo& info)
{
    // Only a real folder is walked; a link to one takes this branch.
    if (!info.isDir() || info.isSymLink())
        return info.size();
    qint64 total = 0;
    // Hidden files count and links don't. The total adds up file lengths, not the disk blocks they
    // occupy.
    QDirIterator it(info.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

HRESULT CLocalPropertyPage::Activate(HWND parent, const RECT*, BOOL)
{
    if (!parent || m_paths.empty())
        return E_INVALIDARG;
    // Without this, a second Activate in a row would leave the first widget behind in the parent.
    Deactivate();
    m_widget = new QWidget(WidgetOf(parent));
    m_widget->setObjectName(QStringLiteral("generalPage"));
    auto* form = new QFormLayout(m_widget);
    const QFileInfo first(QString::fromStdString(m_paths.front()));
    qint64 size = 0;
    for (const std::string& path : m_paths)
        size += SizeOf(QFileInfo(QString::fromStdString(path)));
    const QString name = m_paths.size() == 1 ? first.fileName() : QStringLiteral("%1 个项目").arg(m_paths.size());
    const QString type = m_paths.size() > 1 ? QStringLiteral("多种类型")
                         : first.isDir()    ? QStringLiteral("文件夹")
                                            : QMimeDatabase().mimeTypeForFile(first).comment();
    auto add = [&](const QString& label, const QString& value, const char* objectName) {
        auto* text = new QLabel(value, m_widget);
        text->setObjectName(QString::fromLatin1(objectName));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    };
    add(QStringLiteral("名称："), name, "name");
    add(QStringLiteral("类型："), type, "type");
    // With several items this is the folder of the first one.
    add(QStringLiteral("位置："), first.absolutePath(), "location");
    add(QStringLiteral("大小："), QStringLiteral("%1 (%2 字节)").arg(QLocale().formattedDataSize(size)).arg(size), "size");
    if (m_paths.size() == 1)
        add(QStringLiteral("修改时间："), first.lastModified().toString(QStringLiteral("yyyy年M月d日 HH:mm:ss")), "modified");
    m_widget->show();
    return S_OK;
}

HRESULT CLocalPropertyPage::Deactivate()
{
    delete m_widget;
    // Activate and FinalRelease call this again, so a pointer left set would be deleted twice.
    m_widget = nullptr;
    return S_OK;
}

HRESULT CLocalPropertyPage::GetPageInfo(PROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    static const std::u16string kTitle = u"常规";
    // The extra character is the terminating null: two characters plus one, at 2 bytes each, make
    // 6 bytes.
    const size_t bytes = (kTitle.size() + 1) * sizeof(char16_t);
    // By COM convention the caller frees the title with CoTaskMemFree, so it can't point at the
    // static string.
    auto* title = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!title)
        return E_OUTOFMEMORY;
    std::memcpy(title, kTitle.c_str(), bytes);
    *info = PROPPAGEINFO{sizeof(PROPPAGEINFO), title, SIZE{320, 200}, nullptr, nullptr, 0};
    return S_OK;
}
