/*
 * Supplies one process-wide permission provider, built on the first call.
 */
#include "platform/permissions/permission_provider.h"

namespace zelm {

PermissionProvider& PermissionProvider::system()
{
    static SystemPermissionProvider provider;
    return provider;
}

} // namespace zelm
