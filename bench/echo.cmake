# The transport floor: the smallest unary gRPC service (echo of a few bytes) with the synchronous,
# the callback and the asynchronous API and their queue settings, served by its own process like
# the daemon. orv_bench_appserver_daemon starts one per setting and calls them beside the
# daemon's call that reads no database.
find_package(Protobuf REQUIRED)
find_package(gRPC CONFIG REQUIRED)
add_library(orv_bench_echo_proto STATIC ${CMAKE_CURRENT_LIST_DIR}/echo/echo.proto)
target_link_libraries(orv_bench_echo_proto PUBLIC gRPC::grpc++ protobuf::libprotobuf)
set(_echo_gen ${CMAKE_CURRENT_BINARY_DIR}/echo_gen)
file(MAKE_DIRECTORY ${_echo_gen})
protobuf_generate(TARGET orv_bench_echo_proto LANGUAGE cpp
  IMPORT_DIRS ${CMAKE_CURRENT_LIST_DIR}/echo PROTOC_OUT_DIR ${_echo_gen})
protobuf_generate(TARGET orv_bench_echo_proto LANGUAGE grpc
  GENERATE_EXTENSIONS .grpc.pb.h .grpc.pb.cc
  PLUGIN "protoc-gen-grpc=$<TARGET_FILE:gRPC::grpc_cpp_plugin>"
  IMPORT_DIRS ${CMAKE_CURRENT_LIST_DIR}/echo PROTOC_OUT_DIR ${_echo_gen})
target_include_directories(orv_bench_echo_proto PUBLIC ${_echo_gen} ${_echo_gen}/echo)

add_executable(orv_bench_echo_server ${CMAKE_CURRENT_LIST_DIR}/echo/EchoServer.cpp)
target_link_libraries(orv_bench_echo_server PRIVATE orv_bench_echo_proto orv_transport)
orv_warnings(orv_bench_echo_server)
