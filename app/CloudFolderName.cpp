// Cloud folder names (CloudFolderName.h).
#include "app/CloudFolderName.h"

#include "Public/inc/Untils/StringConvert.h"

#include <climits>

// Checks a typed folder name against the cloud's forbidden characters and the local length limit,
// and converts names to and from ANSI by way of wide strings.
bool HasCloudForbiddenChar(const QString& name)
{
    for (const char16_t* c = kCloudForbiddenChars; *c; ++c)
        if (name.contains(QChar(*c)))
            return true;
    return false;
}

bool FitsLocalNameComponent(const QString& name)
{
    // The limit counts bytes: at three bytes each, 85 Chinese characters fill 255.
    return name.toUtf8().size() <= NAME_MAX;
}

QString AnsiToQString(const std::string& ansi)
{
    return QString::fromStdWString(AnsiToWide(ansi));
}

std::string QStringToAnsi(const QString& text)
{
    return WideToAnsi(text.toStdWString());
}
