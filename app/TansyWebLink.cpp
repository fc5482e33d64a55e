// The web links (Tansy.h): their check value, and opening an address the server sent.
#include "app/Tansy.h"

#include "app/PasswordCipher.h"

#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"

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

} // namespace

std::string CTansyApp::rdcmMd5(const std::string& text)
{
    const std::string key =
        plat::GetProfileString("Tansy", "PassIDKey", "", plat::Folders::Join(theApp.GetProgramDir(), "Config.ini"));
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
    return QDesktopServices::openUrl(link);
}
