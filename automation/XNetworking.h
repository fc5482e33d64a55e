// XNetworking: the page's HTTP requests through the SDK's asynchronous client. The reply reaches the
// page later as proxy message 1085 (ResultDelivery.h), whose handler calls onSendHttpRequest with the
// SDK's code and the reply body.
#pragma once

#include "MosselMembers.h"

class CXNetworking final : public CXNetworkingMembers<CXNetworking>
{
public:
    // retVal: the SDK's start result, 0 when the request went out, negative when it did not (then no
    // message follows). The transport speaks only http and https, also when a reply redirects.
    HRESULT sendHttpRequest(BSTR url, BSTR method, BSTR headers, BSTR body, LONG* retVal) override;
};
