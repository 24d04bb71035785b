// The XML data packet reader: a client dataset loaded from a saved packet.
#include "FuzzInput.h"
#include "data/ClientDataSet.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        orv::data::ClientDataSet cds;
        cds.loadFromXml(orv::fuzz::bytes(data, size));
        (void)cds.recordCount();
        (void)cds.saveToXml();
    } catch (const orv::Exception&) {
    }
    return 0;
}
