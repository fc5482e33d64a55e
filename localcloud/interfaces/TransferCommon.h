// Small helpers the transfer interfaces of the local cloud share (IUploadAndDownload.cpp,
// IUploadAndDownloadSync.cpp, IUploadAndDownloadOffline.cpp, IUploadAndDownloadFeedback.cpp).
#pragma once

#include "localcloud/Cloud.h"
#include "localcloud/frame/Request.h"

#include <cstdint>
#include <string>

namespace localcloud {

inline constexpr const char* kTransferPath = "/devapp/IUploadAndDownload";
inline constexpr const char* kUploadServletPath = "/storage/uploadFileServlet";
inline constexpr const char* kDownloadServletPath = "/storage/downloadFileServlet";
inline constexpr const char* kSyncUploadServletPath = "/storage/syncUploadServlet";
inline constexpr const char* kSyncDownloadServletPath = "/storage/syncDownloadServlet";

// The server address a client reached this request at: addresses handed out keep its scheme.
inline std::string BaseUrlOf(CCloud& cloud, const CRequest& request)
{
    return request.m_tls ? cloud.HttpsUrl() : cloud.HttpUrl();
}

} // namespace localcloud
