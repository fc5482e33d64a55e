// CSdkSession: the session's values handed to a server class's init.
#include "sdk/SdkSession.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "inc/server/src/IUploadAndDownload.h"

void CSdkSession::ReinitCatalog()
{
    Reinit(&CICatalog::init);
}

void CSdkSession::ReinitContent()
{
    Reinit(&CIContent::InitIContent);
}

void CSdkSession::ReinitTransfers()
{
    Reinit(&CIUploadAndDownload::InitIUploadAndDownload);
}

// The text brings its own CR LF, so it can be appended straight to an existing header block.
std::string CSdkSession::HeaderLine(const std::string& sessionId)
{
    return "x-app-sessionid: " + sessionId + "\r\n";
}

// Reads the session afresh from CAas on each run. All five arguments are strings, so the compiler
// would not notice two swapped; keep InitFunction's order.
void CSdkSession::Reinit(InitFunction init)
{
    init(CAas::GetUser(), CAas::GetAppAddress(), CAas::GetToken(), CAas::GetDeviceID(),
         CAas::GetAppSessionID());
}
