# Benchmarks of the platform layer (profile files, path mapping), each beside its floor.
orv_benchmark(bench_platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/PlatformBench.cpp
  DEPS orv_platform)
