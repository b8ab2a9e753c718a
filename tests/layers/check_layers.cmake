# The layers, checked: reads the include lines of every source file of every
# folder and fails on each one that reaches a folder the table below does not
# allow, naming the file, the line and what that folder may include.
#
#   cmake -DSOURCE_DIR=<tree> -P tests/layers/check_layers.cmake
#
# Arrows point one way: front ends -> library (include/cutload.h) -> core
# (cut/). A folder may always include its own headers and system or
# third-party ones; `*` allows anything (the tests, fuzzers and benchmarks,
# which reach inside through declared CMake targets).

set(layer_table
    "cut:"
    "lib: cut include"
    "include:"
    "dib:"
    "standin:"
    "protocol: standin"                  # the kernel's types, natively
    "picture: include dib protocol standin"
    "plugin: picture protocol"
    "tools/cuthost: protocol"
    "tools/cutconv: include dib"
    "tools/make_samples: include"
    "loaders/gdk-pixbuf: include"
    "loaders/qt: include"
    "loaders/mime: include"
    "examples: include"
    "wic: include"
    "web: include"
    "python: include"
    "python/tests: *"                    # a front end's own tests and benchmarks reach inside too
    "python/bench: *"
    "web/test: *"
    "web/bench: *"
    "tests: *"
    "fuzz: *"
    "bench: *")

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<source tree> -P check_layers.cmake")
endif()

set(folders "")
foreach(row IN LISTS layer_table)
    string(REGEX MATCH "^([^:]+):(.*)$" matched "${row}")
    set(folder "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" allowed)
    string(REPLACE " " ";" allowed "${allowed}")
    list(APPEND folders "${folder}")
    set(allowed_${folder} ${allowed})
endforeach()

# The folder of the table a path belongs to: the longest one it starts with.
function(folder_of path out_var)
    set(best "")
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}" length)
        string(LENGTH "${best}" best_length)
        if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best_length)
            set(best "${folder}")
        endif()
    endforeach()
    set(${out_var} "${best}" PARENT_SCOPE)
endfunction()

# Every source file of the tree, but not of the build folders, whose links
# lead back into it.
cmake_policy(VERSION 3.21)
file(GLOB top RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(sources "")
foreach(entry IN LISTS top)
    if(entry MATCHES "^(build|dist|\\..*|demo-output|node_modules)$" OR NOT IS_DIRECTORY "${SOURCE_DIR}/${entry}")
        continue()
    endif()
    set(patterns "")
    foreach(extension c cc cpp h hpp inc rc mm)
        list(APPEND patterns "${SOURCE_DIR}/${entry}/*.${extension}")
    endforeach()
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" ${patterns})
    list(APPEND sources ${found})
endforeach()
set(faults "")
set(checked 0)
foreach(source IN LISTS sources)
    folder_of("${source}" folder)
    if(folder STREQUAL "")
        list(APPEND faults "${source}: its folder is not in the layer table of tests/layers/check_layers.cmake")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(allowed_${folder} STREQUAL "*")
        continue()
    endif()
    get_filename_component(source_dir "${source}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${source}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
            continue()
        endif()
        set(quote "${CMAKE_MATCH_1}")
        set(included "${CMAKE_MATCH_2}")
        # What the included path is: the door, a header of one of our
        # folders, one beside the including file, or someone else's.
        if(included STREQUAL "cutload.h")
            set(target_folder include)
        else()
            folder_of("${included}" target_folder)
            if(target_folder STREQUAL "" AND quote STREQUAL "\"" AND EXISTS "${SOURCE_DIR}/${source_dir}/${included}")
                set(target_folder "${folder}")
            endif()
        endif()
        if(target_folder STREQUAL "" OR target_folder STREQUAL folder)
            continue()
        endif()
        list(FIND allowed_${folder} "${target_folder}" found)
        if(found EQUAL -1)
            if(allowed_${folder})
                list(JOIN allowed_${folder} "/, " may)
                set(may "only ${may}/")
            else()
                set(may "nothing of ours")
            endif()
            string(STRIP "${line}" line)
            list(APPEND faults "${source}:${number}: ${line}: ${folder}/ may include ${may} (besides itself)")
        endif()
    endforeach()
endforeach()

if(faults)
    list(LENGTH faults count)
    list(JOIN faults "\n" faults)
    message(FATAL_ERROR "${count} include lines cross the layers:\n${faults}")
endif()
message(STATUS "layers: the include lines of ${checked} files keep to the table")
