// Proxy and CA settings of the transport (see HttpXSettings.h).
#include "inc/http/HttpXSettings.h"

#include "service/IConfig.h"

#include <mutex>

namespace {

std::mutex m_lockProxyInfo; // guards the proxy and the CA path below
tagHttpXProxy m_proxy;
std::string m_strCaBundle;

} // namespace

void CHttpXSettings::SetProxy(const tagHttpXProxy& proxy)
{
    std::lock_guard lock(m_lockProxyInfo);
    m_proxy = proxy;
}

tagHttpXProxy CHttpXSettings::Proxy()
{
    std::lock_guard lock(m_lockProxyInfo);
    return m_proxy;
}

void CHttpXSettings::SetCaBundle(const std::string& path)
{
    std::lock_guard lock(m_lockProxyInfo);
    m_strCaBundle = path;
}

std::string CHttpXSettings::CaBundle()
{
    {
        std::lock_guard lock(m_lockProxyInfo);
        if (!m_strCaBundle.empty())
            return m_strCaBundle;
    }
    return CIConfig::GetConfigParam()->CaBundle;
}
