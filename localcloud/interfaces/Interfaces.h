// Every server interface of the local cloud, one file each in this folder, registered in one place
// (Interfaces.cpp). To add one: write localcloud/interfaces/<Name>.cpp with a Register<Name>(router,
// cloud) that adds its routes (CRouter::AddXml for an XML interface, CRouter::Add otherwise) and, if
// it keeps tables of its own, applies its schema part (CDatabase::ApplySchema); declare it below and
// call it from RegisterInterfaces.
#pragma once

namespace localcloud {

class CCloud;
class CRouter;

void RegisterInterfaces(CRouter& router, CCloud& cloud);

// GET /health: "ok" (also the network tracker's probe address).
void RegisterHealth(CRouter& router, CCloud& cloud);
// /localcloud/control/...: fault rules, accounts and sessions for tests (loopback, control token).
void RegisterControl(CRouter& router, CCloud& cloud);
// /localcloud/IProbe and /localcloud/echo: the frame's own probes (who am I, what arrived).
void RegisterProbe(CRouter& router, CCloud& cloud);
// /storage/uploadFileServlet: the bytes of an upload task's files, whole or in ranged parts.
void RegisterUploadServlet(CRouter& router, CCloud& cloud);
// /storage/downloadFileServlet: a file's bytes, whole, from a range, or packed.
void RegisterDownloadServlet(CRouter& router, CCloud& cloud);
// /localcloud/transport/reflect and the transfer control routes for the transport's tests.
void RegisterTransferProbe(CRouter& router, CCloud& cloud);
// /varrow/usr/puc/login/login.do: the password sign-in with its enciphered session reply.
void RegisterAasLogin(CRouter& router, CCloud& cloud);
// The authentication server's other routes (AasContext.h): certificates, reachability, verify codes,
// version check, the sign-in with another service's credential, sign-out, pass ticket, token refresh.
void RegisterAas(CRouter& router, CCloud& cloud);
// /devapp/ISafe: the app password and its sessions.
void RegisterSafe(CRouter& router, CCloud& cloud);
// /devapp/IUser: disk quota and login log.
void RegisterUser(CRouter& router, CCloud& cloud);
// /devapp/brume_user.IUser: the service settings (loginNotify).
void RegisterBrumeUser(CRouter& router, CCloud& cloud);
// /devapp/brume_message.IMessage: share notices by SMS and e-mail.
void RegisterBrumeMessage(CRouter& router, CCloud& cloud);
// /ssiportal/..., /SSIPortal/TC.htm, /nav/...: the messenger portal's sign-in, keep-alive, verify codes.
void RegisterMessengerPortal(CRouter& router, CCloud& cloud);
// /login.xml and the account portal's other pages, /varrow/getDyncPasswd.do: the dynamic password.
void RegisterAccountPortal(CRouter& router, CCloud& cloud);
// /miniBuzi/subsProxy (PC registration with its WSSE token) and /mobile/create.
void RegisterRegistration(CRouter& router, CCloud& cloud);
// /devapp/ICatalog listings: folder pages, recursive listing, the whole tree, changes by sync token.
void RegisterCatalogListing(CRouter& router, CCloud& cloud);
// /localcloud/control/catalogs and /contents[/delete]: shape a disk for tests.
void RegisterDiskControl(CRouter& router, CCloud& cloud);

} // namespace localcloud
