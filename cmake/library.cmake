# libcutload.so.0 and the install of everything a user gets on Linux: the
# library (shared and static), its header, pkg-config and CMake files, and,
# under share/cutload, the Windows plug-ins with their guide.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

add_library(cutload_shared SHARED $<TARGET_OBJECTS:cutload_objects>)
target_include_directories(cutload_shared PUBLIC
    "$<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include>" "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
set_target_properties(cutload_shared PROPERTIES
    OUTPUT_NAME cutload
    EXPORT_NAME cutload
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/lib/libcutload.map")
# Only the cutload_* functions are exported; nothing of the C++ runtime is
# needed, so none of it is linked.
target_link_options(cutload_shared PRIVATE
    "-Wl,--version-script=${CMAKE_SOURCE_DIR}/lib/libcutload.map" -Wl,--as-needed)
if(NOT CUTLOAD_SANITIZE)
    # Sanitizer runtimes come with the program, not with the library.
    target_link_options(cutload_shared PRIVATE -Wl,--no-undefined)
endif()

install(TARGETS cutload_shared cutload_static EXPORT cutloadTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/cutload.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT cutloadTargets NAMESPACE cutload:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/cutload)
configure_file(cmake/cutloadConfig.cmake.in "${CMAKE_BINARY_DIR}/cutloadConfig.cmake" @ONLY)
write_basic_package_version_file("${CMAKE_BINARY_DIR}/cutloadConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_BINARY_DIR}/cutloadConfig.cmake" "${CMAKE_BINARY_DIR}/cutloadConfigVersion.cmake"
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/cutload)
configure_file(cmake/cutload.pc.in "${CMAKE_BINARY_DIR}/cutload.pc" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/cutload.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The plug-ins come from the two Windows builds (make install builds them first).
set(VERSION ${PROJECT_VERSION})
configure_file(docs/user-guide.txt "${CMAKE_BINARY_DIR}/user-guide.txt" @ONLY)
install(FILES "${CUTLOAD_DIST_DIR}/cutload.spi" "${CUTLOAD_DIST_DIR}/cutload.sph"
    "${CMAKE_BINARY_DIR}/user-guide.txt" DESTINATION ${CMAKE_INSTALL_DATADIR}/cutload)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/cutload RENAME LICENSE.txt)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
