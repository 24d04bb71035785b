// Load texts 7 (the start-up filter, read like a command line) and 8 (version;date).
#include "FuzzInput.h"
#include "platform/Exceptions.h"
#include "session/SessionTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString t = orv::fuzz::text(data, size);
    try {
        (void)orv::session::tokenizeStartupText(t);
        (void)orv::session::parseStartupFilter(t);
        (void)orv::session::splitVersionText(t);
    } catch (const orv::Exception&) {
    }
    return 0;
}
