# Builds the MSI: wixl from the generated source, then msibuild runs the
# generated SQL that adds what wixl cannot express. Run by the target
# cutload_wic_msi:
#   cmake -DWIXL= -DMSIBUILD= -DSOURCE= -DQUERIES= -DFILES=dist/wic -DOUTPUT= -P build_msi.cmake
foreach(dll x64/cutload-wic.dll x86/cutload-wic.dll)
    if(NOT EXISTS "${FILES}/${dll}")
        message(FATAL_ERROR "${FILES}/${dll} is missing: the MSI carries both DLLs; build the windows32 and windows64 presets first (make build does)")
    endif()
endforeach()
set(partial "${OUTPUT}.partial")
file(REMOVE "${partial}")
execute_process(COMMAND "${WIXL}" -a x64 -o "${partial}" "${SOURCE}" WORKING_DIRECTORY "${FILES}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "wixl failed (${status}) on ${SOURCE}")
endif()
file(STRINGS "${QUERIES}" query_lines)
set(arguments "")
foreach(query IN LISTS query_lines)
    list(APPEND arguments -q "${query}")
endforeach()
execute_process(COMMAND "${MSIBUILD}" "${partial}" ${arguments} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "msibuild failed (${status}) on ${partial} with ${QUERIES}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
