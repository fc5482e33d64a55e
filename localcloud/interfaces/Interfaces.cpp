// The one place where every interface of the local cloud is registered.
#include "localcloud/interfaces/Interfaces.h"

namespace localcloud {

void RegisterInterfaces(CRouter& router, CCloud& cloud)
{
    RegisterHealth(router, cloud);
    RegisterControl(router, cloud);
    RegisterProbe(router, cloud);
    RegisterUploadServlet(router, cloud);
    RegisterDownloadServlet(router, cloud);
    RegisterTransferProbe(router, cloud);
    RegisterAasLogin(router, cloud);
    RegisterAas(router, cloud);
    RegisterSafe(router, cloud);
    RegisterUser(router, cloud);
    RegisterBrumeUser(router, cloud);
    RegisterBrumeMessage(router, cloud);
    RegisterMessengerPortal(router, cloud);
    RegisterAccountPortal(router, cloud);
    RegisterRegistration(router, cloud);
    RegisterCatalogListing(router, cloud);
    RegisterDiskControl(router, cloud);
}

} // namespace localcloud
