# The native side: the exports over the kernel stand-in, the tests, the tools.
option(CUTLOAD_BENCHMARKS "Build the benchmarks" OFF)
option(CUTLOAD_FUZZERS "Build the libFuzzer targets (clang)" OFF)

add_library(kernel_standin STATIC standin/kernel_standin.cpp)
target_include_directories(kernel_standin PUBLIC "${CMAKE_SOURCE_DIR}")

add_library(cutload_native STATIC ${CUTLOAD_EXPORT_SOURCES})
target_link_libraries(cutload_native PUBLIC cutload_static result_codes dib_layout kernel_standin)
target_include_directories(cutload_native PUBLIC "${CMAKE_BINARY_DIR}/generated")

include(cmake/library.cmake)

enable_testing()
add_subdirectory(tools/make_samples)
add_subdirectory(tools/cutconv)
add_subdirectory(loaders/qt)
if(CUTLOAD_FUZZERS)
    add_subdirectory(fuzz)
elseif(CUTLOAD_BENCHMARKS)
    add_subdirectory(bench)
else()
    find_package(GTest REQUIRED)
    add_subdirectory(tests/native)
    add_subdirectory(tests/cutconv)
    add_subdirectory(tests/qt)
endif()
