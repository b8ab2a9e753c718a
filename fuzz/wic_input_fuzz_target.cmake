# The WIC input layer's fuzz target body: linked into its libFuzzer target and
# into the replay test of the native build (tests/wic).
if(NOT TARGET wic_input_fuzz_target)
    add_library(wic_input_fuzz_target STATIC "${CMAKE_SOURCE_DIR}/fuzz/wic_input_fuzz_target.cpp")
    target_link_libraries(wic_input_fuzz_target PUBLIC wic_input reference_decoder)
    target_include_directories(wic_input_fuzz_target PUBLIC "${CMAKE_SOURCE_DIR}")
endif()
