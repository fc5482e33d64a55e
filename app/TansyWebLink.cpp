// The web links (Tansy.h): their check value, and opening an address the server sent.
#include "app/Tansy.h"

#include "app/PasswordCipher.h"

#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "skin/UIMessageBox.h"

#include <QDesktopServices>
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
