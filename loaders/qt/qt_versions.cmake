# The Qt versions the plug-in is built for: each one on by default when its
# development package is installed (CUTLOAD_QT6, CUTLOAD_QT5), an error when
# asked for and missing. Included wherever a Qt target is needed: Qt's
# imported targets belong to the folder that found them.
set(QT_NO_CREATE_VERSIONLESS_TARGETS ON)    # Qt::Gui would name both versions
set(QT_NO_CREATE_VERSIONLESS_FUNCTIONS ON)
find_package(Qt6 QUIET COMPONENTS Gui)
find_package(Qt5 5.12 QUIET COMPONENTS Gui)
option(CUTLOAD_QT6 "Build the Qt 6 image-format plug-in" ${Qt6_FOUND})
option(CUTLOAD_QT5 "Build the Qt 5 image-format plug-in" ${Qt5_FOUND})

set(CUTLOAD_QT_MAJORS "")
foreach(major 6 5)
    if(CUTLOAD_QT${major})
        if(NOT Qt${major}_FOUND)
            message(FATAL_ERROR "CUTLOAD_QT${major} is on but Qt ${major} (Gui) was not found; "
                "install its development package or configure with -DCUTLOAD_QT${major}=OFF")
        endif()
        list(APPEND CUTLOAD_QT_MAJORS ${major})
    endif()
endforeach()
