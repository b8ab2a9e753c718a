# What every folder's CMakeLists.txt may use: the compile options of the
# whole build, the AUTO|ON|OFF options with their summary, and the include
# path of a folder's headers. Included once, by the root CMakeLists.txt.

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(GNUInstallDirs)

add_compile_options(-Wall -Wextra -Wshadow)
if(CUTLOAD_SANITIZE AND NOT WIN32)
    add_compile_options(-fsanitize=${CUTLOAD_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${CUTLOAD_SANITIZE})
endif()

# --- Options that name a part with outside dependencies -------------------
#
#   cutload_option(CUTLOAD_QT6 "the Qt 6 image-format plug-in")
#   cutload_wanted(CUTLOAD_QT6 build_it FOUND ${Qt6_FOUND} MISSING "Qt 6 Gui (qt6-base-dev)")
#
# AUTO builds the part when what it needs is found, ON fails the configure
# when it is missing, OFF leaves it out. Either way the summary at the end of
# the configure says what was built and what was not, and why.

function(cutload_option name description)
    set(${name} AUTO CACHE STRING "${description}: AUTO (when found), ON or OFF")
    set_property(CACHE ${name} PROPERTY STRINGS AUTO ON OFF)
    string(TOUPPER "${${name}}" value)
    if(value STREQUAL "TRUE" OR value STREQUAL "YES" OR value STREQUAL "1")
        set(value ON)
    elseif(value STREQUAL "FALSE" OR value STREQUAL "NO" OR value STREQUAL "0")
        set(value OFF)
    endif()
    if(NOT value MATCHES "^(AUTO|ON|OFF)$")
        message(FATAL_ERROR "${name} is '${${name}}'; it takes AUTO, ON or OFF")
    endif()
    set_property(GLOBAL PROPERTY CUTLOAD_OPTION_${name} "${value}")
    set_property(GLOBAL PROPERTY CUTLOAD_DESCRIPTION_${name} "${description}")
endfunction()

# cutload_wanted(OPTION OUT_VAR FOUND <bool> MISSING <what is missing>)
# Sets OUT_VAR to TRUE when the part is to be built, and records the outcome.
function(cutload_wanted name out_var)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "FOUND;MISSING" "")
    get_property(value GLOBAL PROPERTY CUTLOAD_OPTION_${name})
    get_property(description GLOBAL PROPERTY CUTLOAD_DESCRIPTION_${name})
    if(value STREQUAL "")
        message(FATAL_ERROR "cutload_wanted(${name}): declare it first with cutload_option")
    endif()
    set(build FALSE)
    if(value STREQUAL "OFF")
        cutload_not_built("${description}" "${name}=OFF")
    elseif(arg_FOUND)
        set(build TRUE)
        cutload_built("${description}")
    elseif(value STREQUAL "ON")
        message(FATAL_ERROR "${name} is ON, but ${arg_MISSING} was not found: install it, "
            "or configure with -D${name}=AUTO or OFF")
    else()
        cutload_not_built("${description}" "missing ${arg_MISSING}")
    endif()
    set(${out_var} ${build} PARENT_SCOPE)
endfunction()

# Lines of the summary, for parts whose outcome is decided elsewhere (e.g. a
# tool built without one of its optional libraries).
function(cutload_built what)
    set_property(GLOBAL APPEND PROPERTY CUTLOAD_BUILT "${what}")
endfunction()

function(cutload_not_built what why)
    set_property(GLOBAL APPEND PROPERTY CUTLOAD_NOT_BUILT "${what} (${why})")
endfunction()

# The last words of the configure: one line of what is built, one of what is not.
function(cutload_summary)
    get_property(built GLOBAL PROPERTY CUTLOAD_BUILT)
    get_property(not_built GLOBAL PROPERTY CUTLOAD_NOT_BUILT)
    list(JOIN built "; " built)
    list(JOIN not_built "; " not_built)
    message(STATUS "cutload ${PROJECT_VERSION} builds: ${built}")
    if(not_built)
        message(STATUS "cutload does not build: ${not_built}")
    endif()
endfunction()

# --- Include paths that reach one folder each -----------------------------
#
#   cutload_folder_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
#
# Headers are included by their path from the source root ("cut/cut_format.h"),
# so putting the source root on a target's include path would open every
# folder to it. Instead each folder gets a root of its own in the build tree
# that holds nothing but a link to that folder: the target can include the
# headers of the folders it is given, and nothing else of ours.
function(cutload_folder_headers target scope)
    foreach(folder IN LISTS ARGN)
        if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}")
            message(FATAL_ERROR "cutload_folder_headers(${target}): no folder ${folder}")
        endif()
        string(REPLACE "/" "." root_name "${folder}")
        set(root "${CMAKE_BINARY_DIR}/folder-headers/${root_name}")
        if(NOT EXISTS "${root}/${folder}")
            get_filename_component(parent "${root}/${folder}" DIRECTORY)
            file(MAKE_DIRECTORY "${parent}")
            file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
        endif()
        target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${root}>")
    endforeach()
endfunction()

# --- Windows builds (the windows32 and windows64 presets) -----------------
if(WIN32)
    # The compiler runtime is linked in: the plug-in and our programs must
    # run on a machine that has only what Windows ships, importing from
    # KERNEL32.dll and msvcrt.dll alone.
    set(CUTLOAD_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
    # Every Windows program of the build runs under Wine in this build's own
    # prefix, made once by wine-prefix-setup before tests run in parallel.
    set(CUTLOAD_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
    foreach(script wine-run wine-prefix-setup)
        configure_file("${CMAKE_SOURCE_DIR}/cmake/${script}.in" "${CMAKE_BINARY_DIR}/${script}" @ONLY
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
endif()
