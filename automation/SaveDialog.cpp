// The page's save-file dialog (SaveDialog.h).
#include "SaveDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace mossel {

namespace {

// Passes the length explicitly, so the text need not end in a NUL.
QString ToQt(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr size_t kNameChars = 259;

} // namespace

std::u16string QtNameFilters(std::u16string_view filter)
{
    // The parts are views into filter, not copies, and are valid only as long as its text.
    std::vector<std::u16string_view> parts;
    size_t start = 0;
    while (start < filter.size()) {
        const size_t end = filter.find(u'\0', start);
        const size_t stop = end == std::u16string_view::npos ? filter.size() : end;
        parts.push_back(filter.substr(start, stop - start));
        // Steps over the NUL; for a last part without one this passes the end and stops the loop.
        // "All\0*.*\0\0" gives "All", "*.*" and an empty part.
        start = stop + 1;
    }
    QStringList filters;
    // Two NULs in a row end the list, wherever they fall.
    for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty() && !parts[i + 1].empty(); i += 2) {
        // Qt separates patterns by spaces: "*.txt;*.log" becomes "*.txt *.log". A part of
        // semicolons alone leaves nothing, and its pair is skipped.
        QString patterns = ToQt(parts[i + 1]).split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
        if (!patterns.isEmpty())
            filters.push_back(ToQt(parts[i]) + QStringLiteral(" (") + patterns + u')');
    }
    return filters.join(QStringLiteral(";;")).toStdU16String();
}

std::u16string ShowSaveDialog(std::u16string_view initDir, std::u16string_view defaultFileName,
                              std::u16string_view filter)
{
    // Widgets need a widget application on this thread; without one the dialog fails (cancelled).
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    QFileDialog dialog;
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file's path comes back without a question, so overwriting is the caller's
    // concern.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!initDir.empty())
        dialog.setDirectory(ToQt(initDir));
    const QString filters = QString::fromStdU16String(QtNameFilters(filter));
    // Splitting an empty string would yield one empty filter, hence the test.
    if (!filters.isEmpty())
        dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    // Cuts by length first, then at the first NUL, if there is one.
    const std::u16string_view name = defaultFileName.substr(0, std::min(defaultFileName.size(), kNameChars));
    dialog.selectFile(ToQt(name.substr(0, name.find(u'\0'))));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front().toStdU16String();
}

} // namespace mossel
