# The gdk-pixbuf loader's fuzz target body: linked into the libFuzzer target
# and into the loader's replay test. Only where the loader is built.
if(TARGET cut_pixbuf_loader AND NOT TARGET cut_pixbuf_fuzz_target)
    add_library(cut_pixbuf_fuzz_target STATIC "${CMAKE_SOURCE_DIR}/fuzz/fuzz_pixbuf_load_target.cpp")
    target_link_libraries(cut_pixbuf_fuzz_target PUBLIC cut_pixbuf_loader)
    target_include_directories(cut_pixbuf_fuzz_target PUBLIC "${CMAKE_SOURCE_DIR}")
endif()
