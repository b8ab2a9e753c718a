# The Windows side: the plug-in DLL, its tests under Wine and the host program.

# The compiler runtime is linked in: the plug-in must load on a machine that
# has only what Windows ships, importing from KERNEL32.dll and msvcrt.dll alone.
set(CUTLOAD_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CUTLOAD_PLUGIN_SUFFIX ".sph")
else()
    set(CUTLOAD_PLUGIN_SUFFIX ".spi")
endif()

enable_language(RC)
add_library(cutload SHARED ${CUTLOAD_EXPORT_SOURCES} plugin/dll_main.cpp plugin/cutload.def
    plugin/cutload.rc)
target_link_libraries(cutload PRIVATE cutload_static result_codes dib_layout)
target_include_directories(cutload PRIVATE "${CMAKE_BINARY_DIR}/generated" "${CMAKE_SOURCE_DIR}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/plugin/plugin_file.h"
    CONTENT "#define CUTLOAD_PLUGIN_FILENAME \"cutload${CUTLOAD_PLUGIN_SUFFIX}\"\n")
target_compile_options(cutload PRIVATE -fno-exceptions -fno-rtti)
# --enable-stdcall-fixup: the export list names the stdcall functions undecorated.
target_link_options(cutload PRIVATE ${CUTLOAD_STATIC_RUNTIME} -Wl,--enable-stdcall-fixup -s)
set_target_properties(cutload PROPERTIES
    PREFIX ""
    OUTPUT_NAME cutload
    SUFFIX "${CUTLOAD_PLUGIN_SUFFIX}"
    RUNTIME_OUTPUT_DIRECTORY "${CUTLOAD_DIST_DIR}"
    LIBRARY_OUTPUT_DIRECTORY "${CUTLOAD_DIST_DIR}"
    ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
set(CUTLOAD_PLUGIN_PATH "${CUTLOAD_DIST_DIR}/cutload${CUTLOAD_PLUGIN_SUFFIX}")

# Every Windows program runs under Wine, in this build's own prefix.
set(CUTLOAD_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file(cmake/wine-run.in "${CMAKE_BINARY_DIR}/wine-run" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(cmake/wine-prefix-setup.in "${CMAKE_BINARY_DIR}/wine-prefix-setup" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")

enable_testing()
add_test(NAME wine_prefix COMMAND "${CMAKE_BINARY_DIR}/wine-prefix-setup")
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)

add_subdirectory(wic)
add_subdirectory(tools/cuthost)
add_subdirectory(tests/host)
add_subdirectory(tests/windows)
add_subdirectory(tests/wic)
add_subdirectory(bench/windows)
add_subdirectory(bench/wic)
