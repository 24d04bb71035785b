// The transport's decoders: a message from the network read as a data packet, a change log,
// an apply result and a call's values. The first byte picks the message.
#include "FuzzInput.h"
#include "platform/Exceptions.h"
#include "transport/WireCodec.h"

#include <google/protobuf/stubs/logging.h>

// Invalid UTF-8 in a string field is one of the inputs; protobuf's log line for each would
// drown the fuzzer's own output.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    google::protobuf::SetLogHandler(
        [](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace orv::transport;
    namespace rpc = orv::rpc;
    if (size == 0)
        return 0;
    const auto* body = data + 1;
    const int len = int(size - 1);
    try {
        switch (data[0] % 4) {
        case 0: {
            rpc::Packet p;
            if (p.ParseFromArray(body, len)) {
                DataPacket packet = decodePacket(p);
                appendChunk(packet, p);
                for (qsizetype r = 0; r < packet.rowCount(); ++r)
                    (void)packet.row(r);
            }
            break;
        }
        case 1: {
            rpc::Delta d;
            if (d.ParseFromArray(body, len))
                (void)decodeDelta(d);
            break;
        }
        case 2: {
            rpc::ApplyResult r;
            if (r.ParseFromArray(body, len))
                (void)decodeApplyResult(r);
            break;
        }
        default: {
            rpc::CallRequest c;
            if (c.ParseFromArray(body, len))
                (void)decodeVariantList(c.args());
            break;
        }
        }
    } catch (const orv::Exception&) {
    }
    return 0;
}
