# cutconv's fuzz target bodies: linked into its libFuzzer targets and into the
# replay test of the native build (tests/cutconv).
add_library(cutconv_fuzz_targets STATIC "${CMAKE_SOURCE_DIR}/fuzz/cutconv_fuzz_targets.cpp")
target_link_libraries(cutconv_fuzz_targets PUBLIC cutconv_program)
target_include_directories(cutconv_fuzz_targets PUBLIC "${CMAKE_SOURCE_DIR}")
