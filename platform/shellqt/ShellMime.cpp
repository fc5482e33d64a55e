// Format names and MIME types.
#include "platform/shellqt/ShellMime.h"

#include "platform/shell/ClipFormats.h"

namespace {

// Ends with the opening quote; MimeOf adds the name and the closing one.
const QString& Prefix()
{
    static const QString prefix = QStringLiteral("application/x-shell-clipformat;name=\"");
    return prefix;
}

} // namespace

const QString& CShellMime::UriList()
{
    static const QString uriList = QStringLiteral("text/uri-list");
    return uriList;
}

QString CShellMime::MimeOf(UINT format)
{
    if (format == CF_HDROP)
        return UriList();
    const std::string name = ClipboardFormatName(format);
    if (name.empty())
        return {};
    return Prefix() + QString::fromStdString(name) + QLatin1Char('"');
}

UINT CShellMime::FormatOf(const QString& mimeType)
{
    if (mimeType == UriList())
        return CF_HDROP;
    if (!mimeType.startsWith(Prefix()) || !mimeType.endsWith(QLatin1Char('"')))
        return 0;
    // The prefix is 37 characters long, so for the name Foo the type has 41 and mid(37, 3) cuts
    // out Foo. The bare prefix also passes the test above, as its own quote ends it, and gives an
    // empty name that is refused below.
    const QString name = mimeType.mid(Prefix().size(), mimeType.size() - Prefix().size() - 1);
    if (name.isEmpty() || name.contains(QLatin1Char('"')))
        return 0;
    return RegisterClipboardFormat(name.toStdString().c_str());
}
