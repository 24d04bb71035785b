/*
 * Checks, row by row from one table, how the server text a user types becomes a gRPC channel
 * target, or is refused with an exception; no connection is opened.
 */
#include "platform/Exceptions.h"
#include "transport/GrpcConnection.h"

#include <gtest/gtest.h>

using orv::ETransportError;
using orv::transport::GrpcConnection;

namespace {

struct Target
{
    // Becomes the suffix of the gtest case name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    const char* server;
    const char* target; // nullptr: refused with ETransportError
};

class ServerListTest : public ::testing::TestWithParam<Target>
{};

TEST_P(ServerListTest, ServerTextBecomesTheChannelTarget)
{
    const Target& t = GetParam();
    if (!t.target) {
        EXPECT_THROW(GrpcConnection::target(QString::fromUtf8(t.server)), ETransportError);
        // Without this return the refused text would be parsed again below, outside EXPECT_THROW,
        // and the exception would fail the test.
        return;
    }
    EXPECT_EQ(GrpcConnection::target(QString::fromUtf8(t.server)), QString::fromUtf8(t.target));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerListTest,
    ::testing::Values(Target{"Empty", "", "localhost:7201"},
                      Target{"NameWithoutPort", " app.example ", "app.example:7201"},
                      Target{"BareIpv6", "::1", "[::1]:7201"},
                      Target{"TrailingComma", "app.example:7301,", "app.example:7301"},
                      Target{"Ipv4List", "127.0.0.1:7301,127.0.0.1:7302",
                             "ipv4:127.0.0.1:7301,127.0.0.1:7302"},
                      Target{"LocalhostAndDefaultPortInAList", "localhost:7301; 10.0.0.2",
                             "ipv4:127.0.0.1:7301,10.0.0.2:7201"},
                      Target{"Ipv6List", "[::1]:7301, ::2", "ipv6:[::1]:7301,[::2]:7201"},
                      Target{"HostNamesInAList", "srv1:7201,srv2:7201", nullptr},
                      Target{"MixedFamilies", "127.0.0.1:7301,[::1]:7302", nullptr},
                      Target{"PortOutOfRange", "127.0.0.1:70000,127.0.0.1:7302", nullptr},
                      Target{"PortNotANumber", "127.0.0.1:x,127.0.0.1:7302", nullptr}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
