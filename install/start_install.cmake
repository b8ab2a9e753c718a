# The first step of `cmake --install`, before any file is copied. Included by
# the install script after install_settings.cmake; what it sets is seen by
# every later rule (the install scripts of all folders share one scope):
#   - CMAKE_INSTALL_PREFIX made absolute, relative to the folder
#     `cmake --install` runs in, as the copying itself takes it;
#   - cutload_prefix (the prefix, "/" for the root), cutload_destdir (the
#     absolute DESTDIR, or empty), cutload_root (where the prefix lies now,
#     DESTDIR included);
#   - cutload_folders_before: every folder that is already there in, below
#     (a few levels) and above each folder the install puts files into, and
#     above the prefix; through symbolic links, by the path through them.
# cutload_place(), cutload_full() and cutload_on_disk() are for finish_install.cmake too.
cmake_policy(PUSH)
cmake_policy(VERSION 3.21)

if(NOT "${CMAKE_INSTALL_PREFIX}" STREQUAL "" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
    get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
endif()
# The install script takes a trailing slash off, so "/" arrives empty.
set(cutload_prefix "${CMAKE_INSTALL_PREFIX}")
if(cutload_prefix STREQUAL "")
    set(cutload_prefix "/")
endif()
cmake_path(SET cutload_prefix NORMALIZE "${cutload_prefix}")
string(REGEX REPLACE "(.)/$" "\\1" cutload_prefix "${cutload_prefix}")
set(cutload_destdir "$ENV{DESTDIR}")
if(NOT cutload_destdir STREQUAL "")
    get_filename_component(cutload_destdir "${cutload_destdir}" ABSOLUTE)
    string(REGEX REPLACE "/+$" "" cutload_destdir "${cutload_destdir}")
endif()

# A folder or file of the install, as the manifest and the scripts name it:
# by its path from the prefix when it lies below the prefix ("." for the
# prefix itself), else by its absolute path. PATH is relative to the prefix
# or absolute.
function(cutload_place path out)
    if(NOT IS_ABSOLUTE "${path}")
        set(path "${cutload_prefix}/${path}")
    endif()
    cmake_path(SET path NORMALIZE "${path}")
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    file(RELATIVE_PATH below "${cutload_prefix}" "${path}")
    if(below STREQUAL "")
        set(path ".")
    elseif(NOT below MATCHES "^\\.\\.(/|$)")
        set(path "${below}")
    endif()
    set(${out} "${path}" PARENT_SCOPE)
endfunction()

# A place (as cutload_place gives it) as an absolute path, without DESTDIR.
function(cutload_full place out)
    if(IS_ABSOLUTE "${place}")
        set(${out} "${place}" PARENT_SCOPE)
    elseif(place STREQUAL ".")
        set(${out} "${cutload_prefix}" PARENT_SCOPE)
    elseif(cutload_prefix STREQUAL "/")
        set(${out} "/${place}" PARENT_SCOPE)
    else()
        set(${out} "${cutload_prefix}/${place}" PARENT_SCOPE)
    endif()
endfunction()

# Where a place is now: its full path below DESTDIR.
function(cutload_on_disk place out)
    cutload_full("${place}" full)
    if(full STREQUAL "/" AND NOT cutload_destdir STREQUAL "")
        set(${out} "${cutload_destdir}" PARENT_SCOPE)
    else()
        set(${out} "${cutload_destdir}${full}" PARENT_SCOPE)
    endif()
endfunction()

cutload_on_disk("." cutload_root)

# find -L: a prefix that is a symbolic link, or a folder under it that is
# one (~/.local/share on another disk), is looked into like a folder, and its
# folders are named through the link, as the install names them.
set(cutload_folders_before "")
set(cutload_scanned "")
foreach(folder IN LISTS CUTLOAD_INSTALL_FOLDERS)
    cutload_place("${folder}" place)
    if(place IN_LIST cutload_scanned)
        continue()
    endif()
    list(APPEND cutload_scanned "${place}")
    cutload_on_disk("${place}" on_disk)
    execute_process(COMMAND find -L "${on_disk}" -maxdepth 4 -type d
        OUTPUT_VARIABLE below ERROR_QUIET)
    string(REPLACE "\n" ";" below "${below}")
    list(APPEND cutload_folders_before ${below})
    # Its parents: up to the prefix for a place below it, else up to the root.
    while(NOT place STREQUAL "." AND NOT place STREQUAL "/")
        get_filename_component(place "${place}" DIRECTORY)
        if(place STREQUAL "")
            set(place ".")
        endif()
        cutload_on_disk("${place}" on_disk)
        if(IS_DIRECTORY "${on_disk}")
            list(APPEND cutload_folders_before "${on_disk}")
        endif()
    endwhile()
endforeach()
# The prefix and its parents.
set(place "${cutload_prefix}")
while(TRUE)
    cutload_on_disk("${place}" on_disk)
    if(IS_DIRECTORY "${on_disk}")
        list(APPEND cutload_folders_before "${on_disk}")
    endif()
    if(place STREQUAL "/")
        break()
    endif()
    get_filename_component(place "${place}" DIRECTORY)
endwhile()
list(REMOVE_ITEM cutload_folders_before "")
list(REMOVE_DUPLICATES cutload_folders_before)
cmake_policy(POP)
