// The one place where every interface of the local cloud is registered.
#include "localcloud/interfaces/Interfaces.h"

namespace localcloud {

// Fills the router by handing the same router and cloud to each interface's registration function
// in turn. None returns a result, so nothing is checked between the calls. Handlers such as those
// of RegisterIUser keep a reference to the cloud, so it must outlive the routes. It must also be
// ready for use beforehand, because some registrations work on it at once.
void RegisterInterfaces(CRouter& router, CCloud& cloud)
{
    RegisterHealth(router, cloud);
    RegisterWebPages(router, cloud);
    RegisterControl(router, cloud);
    RegisterProbe(router, cloud);
    RegisterHttpXUpload(router, cloud);
    RegisterHttpXDownload(router, cloud);
    RegisterIUploadAndDownload(router, cloud);
    // Opens the transfer tickets before adding its routes, and takes its spool folder from the
    // cloud's data directory.
    RegisterIUploadAndDownloadSync(router, cloud);
    // Adds to the same kTransferPath as the sync interface; the method name tells their routes
    // apart.
    RegisterIUploadAndDownloadOffline(router, cloud);
    RegisterIUploadAndDownloadFeedback(router, cloud);
    RegisterTransferProbe(router, cloud);
    RegisterAasLogin(router, cloud);
    RegisterAas(router, cloud);
    RegisterAasAppPassword(router, cloud);
    RegisterIUser(router, cloud);
    RegisterIBrume_user(router, cloud);
    RegisterNotify(router, cloud);
    RegisterLoginPortal(router, cloud);
    RegisterLoginAccount(router, cloud);
    RegisterIRegister(router, cloud);
    RegisterICatalog(router, cloud);
    RegisterDiskControl(router, cloud);
    RegisterDiskChangeControl(router, cloud);
    RegisterICatalogOps(router, cloud);
    RegisterIContent(router, cloud);
    RegisterIContentLists(router, cloud);
    RegisterIContentOpen(router, cloud);
    RegisterIContentVote(router, cloud);
    RegisterIContentThumbnails(router, cloud);
    RegisterJournalControl(router, cloud);
    RegisterHttpBind(router, cloud);
    RegisterPushControl(router, cloud);
    RegisterIShare(router, cloud);
    RegisterIShareList(router, cloud);
    RegisterIOutLink(router, cloud);
    RegisterIOutLinkOpen(router, cloud);
    RegisterIEvent(router, cloud);
    RegisterIPublic(router, cloud);
    RegisterCalDav(router, cloud);
    RegisterILog(router, cloud);
    RegisterIMarket(router, cloud);
    RegisterIMarketControl(router, cloud);
    RegisterIAdressOP(router, cloud);
    RegisterIAuth(router, cloud);
    RegisterIMsg(router, cloud);
    RegisterUpgradeServer(router, cloud);
}

} // namespace localcloud
