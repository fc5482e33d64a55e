// The web links (Tansy.h): their check value, opening an address the server sent, and mailto addresses.
#include "app/Tansy.h"

#include "app/PasswordCipher.h"

#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "skin/UIMessageBox.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cctype>

namespace {

std::string LowerHexMd5(const std::string& text)
{
    std::string hex = Md5HexOfString(text);
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// What opens web pages: the desktop's browser, or what a test puts in its place.
CTansyApp::WebOpener& WebOpenerSlot()
{
    static CTansyApp::WebOpener opener;
    return opener;
}

} // namespace

std::string CTansyApp::rdcmMd5(const std::string& text)
{
    const std::string key =
        plat::GetProfileString("Tansy", "PassIDKey", "", ConfigIniPath());
    return LowerHexMd5(LowerHexMd5(text) + key);
}

bool CTansyApp::OpenWebLink(const std::string& url)
{
    // The address comes from a server: only a web page may open, never a file or another program.
    const QUrl link(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        link.host().isEmpty()) {
        // Not the address itself: a page address may carry a token.
        TANSY_LOG(misc::LOG_INFO, "not a web address (scheme \"%s\"), not opened", scheme.toUtf8().constData());
        return false;
    }
    return OpenUrl(link);
}

bool CTansyApp::OpenWebAddress(const char* key, const std::string& url)
{
    if (url.empty()) {
        TANSY_LOG(misc::LOG_INFO, "%s in Config.ini is empty: nothing to open", key);
        return false;
    }
    return OpenUrl(QUrl(QString::fromStdString(url)));
}

bool CTansyApp::OpenMailto(const std::string& address)
{
    const QUrl mail(QString::fromStdString(address), QUrl::StrictMode);
    if (!mail.isValid() || mail.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0) {
        TANSY_LOG(misc::LOG_INFO, "not a mailto address, not opened");
        return false;
    }
    const WebOpener& opener = WebOpenerSlot();
    if (opener ? opener(mail) : QDesktopServices::openUrl(mail))
        return true;
    TANSY_LOG(misc::LOG_ERROR, "the desktop opened no mail program");
    return false;
}

std::string CTansyApp::MailtoHandlerCommand()
{
    // The desktop's choice (xdg-mime), then its entry's name and command line.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForFinished(3000) || query.exitCode() != 0)
        return {};
    const QString entry = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    const QString path = entry.isEmpty() ? QString() : QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    std::string command;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Name=") || line.startsWith("Exec="))
            command += line.mid(5).toStdString() + " ";
    return command;
}

void CTansyApp::SetWebOpener(WebOpener opener)
{
    WebOpenerSlot() = std::move(opener);
}

bool CTansyApp::OpenUrl(const QUrl& url)
{
    const WebOpener& opener = WebOpenerSlot();
    if (opener ? opener(url) : QDesktopServices::openUrl(url))
        return true;
    // Not the address itself: a page address may carry a token.
    TANSY_LOG(misc::LOG_ERROR, "the desktop opened no browser for a %s page", url.host().toUtf8().constData());
    ShowUIMessageBox(QStringLiteral("无法打开网页：系统中没有可用的浏览器。请安装或设置默认浏览器后再试。"),
                     QString::fromStdWString(theApp.m_strTipTitle), UIMB_ONEBUTTON, UIMB_ICONERROR, QString());
    return false;
}
