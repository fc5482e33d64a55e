/*
 * Loads icon overlay handlers from the registry, picks one for an item and paints its image onto
 * the item's icon. The constructor does all the loading in two passes, first registry names into
 * sorted maps, then one COM object per name. A handler's index in m_handlers is the overlay number
 * that OverlayOf returns and that Icon, Name and Compose accept. For -1 or an index out of range,
 * Icon and Name give an empty result and Compose the unchanged icon.
 */
#include "OverlayIdentifiers.h"

#include "platform/com/ComApi.h"
#include "platform/registry/RegKey.h"

#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>
#include <optional>

namespace {

constexpr int kMaxPath = 260;

// The overlay's image: the icon file's own image, or the index-th image of a file that holds several.
QIcon LoadIcon(const QString& file, int index)
{
    QImageReader reader(file);
    // Index 0 needs no jump, as the reader starts at the first image. A null icon from here
    // doesn't drop the handler, which can still be chosen but draws nothing.
    if (index > 0 && !reader.jumpToImage(index))
        return {};
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

COverlayIdentifiers::COverlayIdentifiers()
{
    std::map<std::string, CLSID> byName; // sorted by name, the user's entry first
    // Maps the folded name to its registry spelling, which Name returns; its keys also mark the
    // names already taken.
    std::map<std::string, std::string> lowered;
    for (plat::RegHive hive : {plat::RegHive::CurrentUser, plat::RegHive::LocalMachine}) {
        plat::RegKey identifiers;
        if (identifiers.Open(hive, kKey) != plat::kErrorSuccess)
            continue;
        std::string name;
        for (uint32_t i = 0; identifiers.EnumKey(i, name) == plat::kErrorSuccess; ++i) {
            std::string folded = name;
            std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lowered.count(folded))
                continue;
            plat::RegKey key;
            std::string value;
            if (key.Open(identifiers, name) != plat::kErrorSuccess || key.QueryString("", value) != plat::kErrorSuccess)
                continue;
            const std::optional<GUID> clsid = plat::GuidFromString(value);
            if (!clsid)
                continue;
            // A name is taken only once a valid class id was read, so an unusable user entry
            // leaves the machine's entry of the same name in play.
            lowered[folded] = name;
            byName[folded] = *clsid;
        }
    }
    for (const auto& [folded, clsid] : byName) {
        // Only handlers that loaded count towards the limit, so one that fails leaves its place to
        // the next name.
        if (m_handlers.size() == kMaxHandlers)
            break;
        SHandler handler;
        handler.name = lowered[folded];
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellIconOverlayIdentifier,
                                    handler.identifier.PutVoid())) || !handler.identifier)
            continue;
        char16_t file[kMaxPath] = {};
        int index = 0;
        DWORD flags = 0;
        if (FAILED(handler.identifier->GetOverlayInfo(file, kMaxPath, &index, &flags)))
            continue;
        // Ends the text even if the handler filled the whole buffer, since fromUtf16 reads up to a
        // null.
        file[kMaxPath - 1] = 0;
        handler.icon = LoadIcon(QString::fromUtf16(file), index);
        if (FAILED(handler.identifier->GetPriority(&handler.priority)))
            handler.priority = 100;
        m_handlers.push_back(std::move(handler));
    }
}

int COverlayIdentifiers::OverlayOf(const std::string& path, DWORD attributes) const
{
    const std::u16string wide = QString::fromStdString(path).toStdU16String();
    int best = -1;
    for (size_t i = 0; i < m_handlers.size(); ++i) {
        // Handlers that can't win aren't asked. With priorities 10, 5, 5 and all claiming the
        // item, the second replaces the first and the third is skipped.
        if (best >= 0 && m_handlers[i].priority >= m_handlers[static_cast<size_t>(best)].priority)
            continue;
        if (m_handlers[i].identifier->IsMemberOf(wide.c_str(), attributes) == S_OK)
            best = static_cast<int>(i);
    }
    return best;
}

QIcon COverlayIdentifiers::Icon(int overlay) const
{
    return overlay >= 0 && static_cast<size_t>(overlay) < m_handlers.size() ? m_handlers[static_cast<size_t>(overlay)].icon
                                                                             : QIcon();
}

std::string COverlayIdentifiers::Name(int overlay) const
{
    return overlay >= 0 && static_cast<size_t>(overlay) < m_handlers.size() ? m_handlers[static_cast<size_t>(overlay)].name
                                                                             : std::string();
}

QIcon COverlayIdentifiers::Compose(const QIcon& icon, int overlay) const
{
    const QIcon mark = Icon(overlay);
    if (mark.isNull())
        return icon;
    QIcon composed;
    for (int size : {16, 32}) {
        QPixmap pixmap = icon.pixmap(size, size);
        // An empty base icon gets a transparent pixmap, so the mark can still be painted and shows
        // alone.
        if (pixmap.isNull()) {
            pixmap = QPixmap(size, size);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        const int half = size / 2;
        // At size 16 the mark is fetched for 8 by 8 and drawn from (0, 8), the lower left quarter.
        painter.drawPixmap(0, size - half, mark.pixmap(half, half));
        painter.end();
        composed.addPixmap(pixmap);
    }
    return composed;
}
