// The one place where every interface of the local cloud is registered.
#include "localcloud/interfaces/Interfaces.h"

namespace localcloud {

void RegisterInterfaces(CRouter& router, CCloud& cloud)
{
    RegisterHealth(router, cloud);
    RegisterControl(router, cloud);
    RegisterProbe(router, cloud);
}

} // namespace localcloud
