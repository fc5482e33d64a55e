// Messages to the shell host's views (ShellViews.h).
#include "app/ShellViews.h"

#include "app/SyncFolderRules.h"

#include "platform/core/TextCodec.h"
#include "platform/endpoint/EndpointClient.h"

#include <cerrno>

namespace {

// Packs messages into bytes for the shell host's endpoints and holds the matching decoders, so
// each encoder and its decoder must change together. Item, refresh and setting messages go to
// every endpoint of the view class, while an open request goes to one endpoint found by class and
// title and also needs its reply. No state is kept between calls.
constexpr int kSettingTimeoutMs = 1500;
constexpr int kSettingTries = 3;

// Writes the low byte first on any machine, as DecodeRefresh expects: "A" becomes 41 00. No ending
// zero is added; EncodeRefresh appends its own.
void AppendUtf16(std::string& out, const std::string& utf8)
{
    for (char16_t unit : plat::TextCodec::Utf8ToUtf16(utf8)) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

} // namespace

int CShellViews::OpenPlace(const std::string& place, const std::string& item)
{
    int reply = 0;
    const int rc = plat::EndpointClient::SendToTitle(plat::kTopLevelWindowClass, SHELL_HOST_TITLE,
                                                     {kOpenPlace, 0, EncodeOpenPlace(place, item)}, &reply, 5000);
    // An endpoint error is passed on as it is. A delivered request succeeds only on a reply of 1;
    // any other reply gives -1.
    return rc != 0 ? rc : (reply == 1 ? 0 : -1);
}

std::string CShellViews::EncodeOpenPlace(const std::string& place, const std::string& item)
{
    // The zero is added as a char, because the literal "\0" would count as an empty string and add
    // nothing.
    return item.empty() ? place : place + '\0' + item;
}

bool CShellViews::DecodeOpenPlace(const std::string& bytes, std::string& place, std::string& item)
{
    const size_t zero = bytes.find('\0');
    // Without a zero, substr takes the whole payload as the place. Both outputs are written even
    // when the result is false.
    place = bytes.substr(0, zero);
    item = zero == std::string::npos ? std::string() : bytes.substr(zero + 1);
    return !place.empty() && item.find('\0') == std::string::npos;
}

void CShellViews::NotifyItemChanged(const std::string& path)
{
    std::string bytes;
    AppendUtf16(bytes, path);
    plat::EndpointClient::SendToEach(SHELL_VIEW_CLASS, {kItemChanged, 0, bytes});
}

void CShellViews::RefreshViews(const std::string& folder, const std::vector<std::string>& syncPaths)
{
    plat::EndpointClient::SendToEach(SHELL_VIEW_CLASS, {kRefreshView, 0, EncodeRefresh(folder, syncPaths)});
}

void CShellViews::SettingChanged()
{
    for (int i = 0; i < kSettingTries; ++i) {
        const int rc = plat::EndpointClient::SendToEach(SHELL_VIEW_CLASS, {kSettingChange, 0, {}}, nullptr,
                                                        kSettingTimeoutMs);
        // Only a timeout leads to another try; success or any other error ends the loop.
        if (rc != ETIMEDOUT)
            return;
    }
}

std::string CShellViews::EncodeRefresh(const std::string& folder, const std::vector<std::string>& syncPaths)
{
    std::string bytes;
    AppendUtf16(bytes, folder);
    // Written for an empty folder too, so the first text is always the folder. No folder and the
    // path "/s" give 00 00 2F 00 73 00 00 00.
    bytes.append(2, '\0');
    for (const std::string& path : syncPaths) {
        AppendUtf16(bytes, path);
        bytes.append(2, '\0');
    }
    return bytes;
}

bool CShellViews::DecodeRefresh(const std::string& bytes, std::string& folder,
                                std::vector<std::string>& syncPaths)
{
    folder.clear();
    syncPaths.clear();
    // An odd size cannot be whole UTF-16 units; the test also keeps bytes[i + 1] in range below.
    if (bytes.size() % 2 != 0)
        return false;
    std::vector<std::string> texts;
    std::u16string text;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // The uint8_t casts prevent sign extension, where a low byte of E9 could become FFE9 and
        // spoil the high byte.
        const char16_t unit =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        if (unit != 0) {
            text.push_back(unit);
            continue;
        }
        texts.push_back(plat::TextCodec::Utf16ToUtf8(text));
        text.clear();
    }
    // Leftover units mean the last text had no ending zero, and no texts mean an empty payload.
    // Both outputs stay empty then.
    if (!text.empty() || texts.empty())
        return false;
    folder = texts.front();
    syncPaths.assign(texts.begin() + 1, texts.end());
    return true;
}

bool CShellViews::ShouldRefresh(const std::string& address, const std::string& folder,
                                const std::vector<std::string>& syncPaths)
{
    bool showsSyncFolder = false;
    for (const std::string& root : syncPaths)
        showsSyncFolder = showsSyncFolder || (!root.empty() && syncrules::IsAtOrBelow(address, root));
    // With the sync folder "/s" and the folder "/s/b", a view at "/s/a" does not refresh, but one
    // at "/s/b/c" does.
    return showsSyncFolder && (folder.empty() || syncrules::IsAtOrBelow(address, folder));
}
