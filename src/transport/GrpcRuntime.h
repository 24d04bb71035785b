#pragma once

namespace orv::transport {

/// Prepares the process for gRPC once, before its first channel or server; later calls do
/// nothing, and so does a call after gRPC started in the process.
///
/// Turns off abseil's mutex deadlock detection, which an abseil built without NDEBUG (Debian's)
/// runs on every lock that gRPC takes: it costs a tenth of the CPU of a call and serialises the
/// threads of the process on one global lock. The process also gets gRPC's "poll" engine unless
/// GRPC_POLL_STRATEGY says otherwise: there every thread polls the connections of its own
/// completion queue and reads their calls itself, where the default engine has one thread read
/// for all and wake the owner. In a client that costs two thread switches per call (a third of
/// its CPU); in the daemon, whose worker threads each have a queue of their own and each
/// connection is bound to one of them, the call's own worker reads it, runs it and answers:
/// an empty call costs half the time with one client and a third with 8 or 64. (The engine
/// polls each thread's connections with poll(2): a few dozen per thread cost nothing.)
void prepareGrpcRuntime();

} // namespace orv::transport
