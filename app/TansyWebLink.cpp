// The check value of the web links (Tansy.h).
#include "app/Tansy.h"

#include "app/PasswordCipher.h"

#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"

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
