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

} // namespace localcloud
