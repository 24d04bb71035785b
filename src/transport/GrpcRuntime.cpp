#include "transport/GrpcRuntime.h"

#include <absl/synchronization/mutex.h>

#include <cstdlib>
#include <mutex>

namespace orv::transport {

void prepareGrpcRuntime()
{
    static std::once_flag once;
    std::call_once(once, [] {
        absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
        absl::EnableMutexInvariantDebugging(false);
        // Read by gRPC when it starts, which is after this in a process that calls it first.
        setenv("GRPC_POLL_STRATEGY", "poll", 0);
    });
}

} // namespace orv::transport
