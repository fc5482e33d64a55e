// The shared cookie store, DNS cache and TLS sessions of the transport (see CurlShare.h).
#include "inc/http/CurlShare.h"

#include <curl/curl.h>

#include <mutex>

namespace {

// One lock per kind of shared data, as libcurl asks for them.
std::mutex g_locks[CURL_LOCK_DATA_LAST];

void Lock(CURL*, curl_lock_data data, curl_lock_access, void*)
{
    g_locks[data].lock();
}

void Unlock(CURL*, curl_lock_data data, void*)
{
    g_locks[data].unlock();
}

CURLSH* Create()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* share = curl_share_init();
    if (share == nullptr)
        return nullptr;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

} // namespace

CURLSH* CCurlShare::Handle()
{
    // Never cleaned up: requests may still run on detached transfer threads while the process ends.
    static CURLSH* const share = Create();
    return share;
}
