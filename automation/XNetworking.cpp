// The page's HTTP requests (XNetworking.h).
#include "XNetworking.h"

#include "ResultDelivery.h"
#include "ScriptArgs.h"

#include "sdk/KestrelSdk.h"

// The page's texts go out as they are: the method (an empty one stays empty), the header block (CR LF
// separated lines, each adding or replacing a header) and the body. A null string is an empty one.
HRESULT CXNetworking::sendHttpRequest(BSTR url, BSTR method, BSTR headers, BSTR body, LONG* retVal)
{
    tagAsyncClientHTTPServerParam request;
    request.strUrl = mossel::AnsiText(url);
    request.strMethod = mossel::AnsiText(method);
    request.strHeader = mossel::AnsiText(headers);
    request.strBody = mossel::AnsiText(body);
    void (*routine)(int, const std::string&) = &mossel::SendHttpRequestCallback;
    return mossel::GiveNumber(retVal, ::AsyncClientHTTPServer(request, reinterpret_cast<void*>(routine)));
}
