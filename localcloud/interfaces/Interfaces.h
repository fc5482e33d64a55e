// Every server interface of the local cloud, one file each in this folder, registered in one place
// (Interfaces.cpp). To add one: write localcloud/interfaces/<Name>.cpp with a Register<Name>(router,
// cloud) that adds its routes (CRouter::AddXml for an XML interface, CRouter::Add otherwise) and, if
// it keeps tables of its own, applies its schema part (CDatabase::ApplySchema; a part that cannot be
// applied stops the start, so the result needs no check here); declare it below and
// call it from RegisterInterfaces. <Name> is the client class it answers without its "C" (IEvent.cpp
// answers CIEvent; several files of one class add what they do: IContentVote.cpp), so that one search
// finds both sides; routes only tests use keep names of their own (Control, Probe, ...).
#pragma once

namespace localcloud {

class CCloud;
class CRouter;

void RegisterInterfaces(CRouter& router, CCloud& cloud);

// GET /health: "ok" (also the network tracker's probe address).
void RegisterHealth(CRouter& router, CCloud& cloud);
// GET /web/<page>: plain pages standing in for the service's web pages the program opens.
void RegisterWebPages(CRouter& router, CCloud& cloud);
// /localcloud/control/...: fault rules, accounts and sessions for tests (loopback, control token).
void RegisterControl(CRouter& router, CCloud& cloud);
// /localcloud/IProbe and /localcloud/echo: the frame's own probes (who am I, what arrived).
void RegisterProbe(CRouter& router, CCloud& cloud);
// /storage/uploadFileServlet: the bytes of an upload task's files, whole or in ranged parts.
void RegisterHttpXUpload(CRouter& router, CCloud& cloud);
// /storage/downloadFileServlet: a file's bytes, whole, from a range, or packed.
void RegisterHttpXDownload(CRouter& router, CCloud& cloud);
// /devapp/IUploadAndDownload first steps: upload request with dedupe, upload tasks, download addresses.
void RegisterIUploadAndDownload(CRouter& router, CCloud& cloud);
// syncUploadFile / syncDownloadFile (checksum lists) and the two delta servlets under /storage/.
void RegisterIUploadAndDownloadSync(CRouter& router, CCloud& cloud);
// addOffLineTask, getOffLine, updateOffLineTask of /devapp/IUploadAndDownload.
void RegisterIUploadAndDownloadOffline(CRouter& router, CCloud& cloud);
// /marketPlat/...: log-file announcement and upload, feedback; /localcloud/control/feedback.
void RegisterIUploadAndDownloadFeedback(CRouter& router, CCloud& cloud);
// /localcloud/transport/reflect and the transfer control routes for the transport's tests.
void RegisterTransferProbe(CRouter& router, CCloud& cloud);
// /varrow/usr/puc/login/login.do: the password sign-in with its enciphered session reply.
void RegisterAasLogin(CRouter& router, CCloud& cloud);
// The authentication server's other routes (AasContext.h): certificates, reachability, verify codes,
// version check, the sign-in with another service's credential, sign-out, pass ticket, token refresh.
void RegisterAas(CRouter& router, CCloud& cloud);
// /devapp/ISafe: the app password and its sessions.
void RegisterAasAppPassword(CRouter& router, CCloud& cloud);
// /devapp/IUser: disk quota and login log.
void RegisterIUser(CRouter& router, CCloud& cloud);
// /devapp/brume_user.IUser: the service settings (loginNotify).
void RegisterIBrume_user(CRouter& router, CCloud& cloud);
// /devapp/brume_message.IMessage: share notices by SMS and e-mail.
void RegisterNotify(CRouter& router, CCloud& cloud);
// /ssiportal/..., /SSIPortal/TC.htm, /nav/...: the messenger portal's sign-in, keep-alive, verify codes.
void RegisterLoginPortal(CRouter& router, CCloud& cloud);
// /login.xml and the account portal's other pages, /varrow/getDyncPasswd.do: the dynamic password.
void RegisterLoginAccount(CRouter& router, CCloud& cloud);
// /miniBuzi/subsProxy (PC registration with its WSSE token) and /mobile/create.
void RegisterIRegister(CRouter& router, CCloud& cloud);
// /devapp/ICatalog listings: folder pages, recursive listing, the whole tree, changes by sync token.
void RegisterICatalog(CRouter& router, CCloud& cloud);
// /localcloud/control/catalogs and /contents[/delete]: shape a disk for tests.
void RegisterDiskControl(CRouter& router, CCloud& cloud);
// /localcloud/control/items/... and /recyclebin: change a disk as another device would, for tests.
void RegisterDiskChangeControl(CRouter& router, CCloud& cloud);
// /devapp/ICatalog changes: create (one folder or trees), copy, move, rename, count, virtual folders.
void RegisterICatalogOps(CRouter& router, CCloud& cloud);
// /devapp/IContent single files: information, versions, outside access, delete, name/description/tags.
void RegisterIContent(CRouter& router, CCloud& cloud);
// /devapp/IContent lists by type and by suffix, links, save addresses.
void RegisterIContentLists(CRouter& router, CCloud& cloud);
// /devapp/IContent public files and folders, public and top lists, saving files into the disk.
void RegisterIContentOpen(CRouter& router, CCloud& cloud);
// /devapp/IContent votes, statistics, virus check, counts by suffix; /localcloud/control/contents/stats.
void RegisterIContentVote(CRouter& router, CCloud& cloud);
// /devapp/IContent thumbnail addresses and GET /storage/thumbnail, which serves them.
void RegisterIContentThumbnails(CRouter& router, CCloud& cloud);
// /http-bind: the push service over HTTP (BOSH).
void RegisterHttpBind(CRouter& router, CCloud& cloud);
// /localcloud/control/push: push sessions counted and ended, the XMPP port closed (tests).
void RegisterPushControl(CRouter& router, CCloud& cloud);
// /localcloud/control/journal/published: the disk changes that raised push events (tests).
void RegisterJournalControl(CRouter& router, CCloud& cloud);
// /devapp/brume_share.IShare inviteShare, cancelShare, leaveShare, replyShare: shares between accounts.
void RegisterIShare(CRouter& router, CCloud& cloud);
// /devapp/brume_share.IShare getShareList, getShareInfo; /devapp/brume_nd.ICatalog getCatalogInfos.
void RegisterIShareList(CRouter& router, CCloud& cloud);
// /devapp/IOutLink getOutLink, delOutLink, modOutLink, getOutLinkLst: the owner's share links.
void RegisterIOutLink(CRouter& router, CCloud& cloud);
// /devapp/IOutLink getOutLinkInfo, dlFromOutLink, dl2DFromOutLink and /storage/outLinkDownload: opening
// a share link, downloading and saving its items.
void RegisterIOutLinkOpen(CRouter& router, CCloud& cloud);
// /devapp/ICommon getCommConfig: the public configuration of the settings.
void RegisterIPublic(CRouter& router, CCloud& cloud);
// /cal/dav/user/86<account>/...: the CalDAV calendar of each account (discovery, events, reports,
// notifications); /localcloud/control/caldav/notifications reads the notifications back.
void RegisterCalDav(CRouter& router, CCloud& cloud);
// /devapp/brume_timeline.IEvent: timeline events (create, list, withdraw).
void RegisterIEvent(CRouter& router, CCloud& cloud);
// /devapp/ILog, /bellwortApp/devapp/ILog: operation logs; /localcloud/control/oprlog reads them back.
void RegisterILog(CRouter& router, CCloud& cloud);
// /vond/api/IMarketing, IFreeMission, IAdvert: the marketing server; /localcloud/market/images/*.
void RegisterIMarket(CRouter& router, CCloud& cloud);
// /localcloud/control/market/...: push messages, missions and adverts for tests, and what was reported.
void RegisterIMarketControl(CRouter& router, CCloud& cloud);
// /auth/getToken.xml, /group/getList.json, /item/getList.json: the open platform's signed address book;
// /localcloud/control/addressbook sets an account's groups and contacts.
void RegisterIAdressOP(CRouter& router, CCloud& cloud);
// /auth/getSession.xml: the open interface's MD5-signed session; /localcloud/control/openplatform/stats.
void RegisterIAuth(CRouter& router, CCloud& cloud);
// /extIntf/IMessage, /devapp/IMessage, /bellwortApp/devapp/IMessage and delCatalogMsg of /devapp/ICatalog:
// backed-up messages with their MMS parts (GET /mms/part/*); /localcloud/control/messages (IMsgRoutes.h).
void RegisterIMsg(CRouter& router, CCloud& cloud);
// The installer package and the new-version document of the upgrader (UpgradeServer.cpp).
void RegisterUpgradeServer(CRouter& router, CCloud& cloud);

} // namespace localcloud
