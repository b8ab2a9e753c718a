# Qt's imported targets, for each Qt the plug-in is built for
# (CUTLOAD_QT_MAJORS, which loaders/qt decides from CUTLOAD_QT6 and
# CUTLOAD_QT5). Included wherever a Qt target is needed: Qt's imported
# targets belong to the folder that found them.
set(QT_NO_CREATE_VERSIONLESS_TARGETS ON)    # Qt::Gui would name both versions
set(QT_NO_CREATE_VERSIONLESS_FUNCTIONS ON)
foreach(major IN LISTS CUTLOAD_QT_MAJORS)
    if(major EQUAL 5)
        find_package(Qt5 5.12 REQUIRED COMPONENTS Gui)
    else()
        find_package(Qt${major} REQUIRED COMPONENTS Gui)
    endif()
endforeach()
