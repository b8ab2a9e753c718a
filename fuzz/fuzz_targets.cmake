# The fuzz target bodies with the reference decoder and average they compare with: linked
# into the libFuzzer targets and into the replay test of the native build.
add_library(cutload_fuzz_targets STATIC "${CMAKE_SOURCE_DIR}/fuzz/fuzz_targets.cpp")
target_link_libraries(cutload_fuzz_targets PUBLIC cutload_native reference_decoder reference_average)
target_include_directories(cutload_fuzz_targets PUBLIC "${CMAKE_SOURCE_DIR}")
