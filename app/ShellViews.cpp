// Messages to the shell host's views (ShellViews.h).
#include "app/ShellViews.h"

#include "app/SyncFolderRules.h"

#include "platform/core/TextCodec.h"
#include "platform/endpoint/EndpointClient.h"

#include <cerrno>

namespace {

constexpr int kSettingTimeoutMs = 1500;
constexpr int kSettingTries = 3;

void AppendUtf16(std::string& out, const std::string& utf8)
{
    for (char16_t unit : plat::TextCodec::Utf8ToUtf16(utf8)) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

} // namespace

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
        if (rc != ETIMEDOUT)
            return;
    }
}

std::string CShellViews::EncodeRefresh(const std::string& folder, const std::vector<std::string>& syncPaths)
{
    std::string bytes;
    AppendUtf16(bytes, folder);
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
    if (bytes.size() % 2 != 0)
        return false;
    std::vector<std::string> texts;
    std::u16string text;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        if (unit != 0) {
            text.push_back(unit);
            continue;
        }
        texts.push_back(plat::TextCodec::Utf16ToUtf8(text));
        text.clear();
    }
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
    return showsSyncFolder && (folder.empty() || syncrules::IsAtOrBelow(address, folder));
}
