#pragma once

namespace orv::transport {

/// Prepares the process for gRPC once, before its first channel or server; later calls do
/// nothing, and so does a call after gRPC started in the process.
///
/// Turns off abseil's mutex deadlock detection, which an abseil built without NDEBUG (Debian's)
/// runs on every lock that gRPC takes: it costs a tenth of the CPU of a call and serialises the
/// threads of the process on one global lock. A client process (`forClient`) also gets gRPC's
/// "poll" engine unless GRPC_POLL_STRATEGY says otherwise: there every thread waiting for its
/// answer polls its own connection and reads the answer itself, where the default engine has one
/// thread read for all and wake the owner (two thread switches per call, a third of the client's
/// CPU). The daemon keeps the default, which scales to many connections.
void prepareGrpcRuntime(bool forClient);

} // namespace orv::transport
