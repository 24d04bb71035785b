/*
 * Checks how a failed gRPC call is classed: as one that surely never left the client, or as one
 * that may have run. Each row pairs a status code and detail text with the expected verdict, and
 * the single parameterized test hands both to failedBeforeSending. Rows with UNAVAILABLE expect
 * either verdict, so there the detail text has to decide.
 */
#include "transport/GrpcConnection.h"

#include <grpcpp/support/status.h>
#include <gtest/gtest.h>

using orv::transport::failedBeforeSending;

namespace {

struct OutcomeCase
{
    // Becomes the last part of the test name, so it must be unique among the rows and hold only
    // letters, digits or underscores.
    const char* name;
    grpc::StatusCode code;
    const char* detail;
    bool notSent;
};

class CallOutcome : public ::testing::TestWithParam<OutcomeCase>
{};

std::string outcomeName(const ::testing::TestParamInfo<OutcomeCase>& info)
{
    return info.param.name;
}

} // namespace

// Only a call that never left may be taken back (and its changes sent again under a new
// idempotency key): after a reset the server may have committed it.
TEST_P(CallOutcome, OnlyAFailureWhileConnectingIsKnownNotToHaveRun)
{
    EXPECT_EQ(failedBeforeSending(int(GetParam().code), QString::fromUtf8(GetParam().detail)),
              GetParam().notSent);
}

// The Internal row repeats the opening words of ConnectionRefused under another code and expects
// false, so matching the text without the code would fail here.
INSTANTIATE_TEST_SUITE_P(
    Failures, CallOutcome,
    ::testing::Values(
        OutcomeCase{"ConnectionRefused", grpc::StatusCode::UNAVAILABLE,
                    "failed to connect to all addresses; last error: UNKNOWN: "
                    "ipv4:127.0.0.1:9: Failed to connect to remote host: Connection refused",
                    true},
        OutcomeCase{
            "UnknownHost", grpc::StatusCode::UNAVAILABLE,
            "DNS resolution failed for nohost.invalid:5000: C-ares status is not ARES_SUCCESS",
            true},
        OutcomeCase{"ResetByPeer", grpc::StatusCode::UNAVAILABLE, "Connection reset by peer",
                    false},
        OutcomeCase{"RecvReset", grpc::StatusCode::UNAVAILABLE, "recvmsg:Connection reset by peer",
                    false},
        OutcomeCase{"SocketClosed", grpc::StatusCode::UNAVAILABLE, "Socket closed", false},
        OutcomeCase{"BrokenPipe", grpc::StatusCode::UNAVAILABLE,
                    "sendmsg: Broken pipe (connection lost)", false},
        OutcomeCase{"Deadline", grpc::StatusCode::DEADLINE_EXCEEDED, "Deadline Exceeded", false},
        OutcomeCase{"Internal", grpc::StatusCode::INTERNAL, "failed to connect to all addresses",
                    false}),
    outcomeName);
