// Pictures of MMS parts re-saved as PNG (MmsPicture.h), with Qt's image readers: they need no display.
#include "MmsPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace mms {

namespace {

// Megabytes a decoded picture may take: a 4096 x 4096 picture at 32 bits fits, a forged size does not.
constexpr int kDecodeLimitMb = 64;

} // namespace

bool convertToPng(const std::vector<uint8_t>& data, std::vector<uint8_t>& png)
{
    if (data.empty())
        return false;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                               static_cast<qsizetype>(data.size()));
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    reader.setAllocationLimit(kDecodeLimitMb);
    const QImage image = reader.read();
    if (image.isNull())
        return false;

    QByteArray encoded;
    QBuffer target(&encoded);
    target.open(QIODevice::WriteOnly);
    if (!image.save(&target, "PNG"))
        return false;
    png.assign(encoded.begin(), encoded.end());
    return true;
}

} // namespace mms
