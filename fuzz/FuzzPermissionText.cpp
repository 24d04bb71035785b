// The permission text: company, user-type letter and rights flags, as the host and then the
// server's login response give it.
#include "FuzzInput.h"
#include "platform/Exceptions.h"
#include "session/SessionTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString t = orv::fuzz::text(data, size);
    try {
        const orv::session::PermissionInfo info = orv::session::parsePermissionText(t);
        (void)orv::session::rightsFromPermissionText(t, info.position, info.userType);
        (void)orv::session::strToInt(info.company);
    } catch (const orv::Exception&) {
    }
    return 0;
}
