# One end-to-end case of cuthost: runs it under Wine and checks its exit code,
# what it prints and the .bmp files it writes.
#   cmake -DCASE=... -DRUNNER=wine-run -DHOST=cuthost.exe -DPLUGIN=... -DSAMPLES=dir -DWORK=dir -P host_case.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Runs cuthost with the given arguments; sets host_exit and host_output.
function(run_host)
    execute_process(COMMAND "${RUNNER}" "${HOST}" ${ARGN}
        WORKING_DIRECTORY "${WORK}"
        RESULT_VARIABLE exit_code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    set(host_exit "${exit_code}" PARENT_SCOPE)
    set(host_output "${output}${errors}" PARENT_SCOPE)
endfunction()

function(expect_exit expected)
    if(NOT host_exit STREQUAL "${expected}")
        message(FATAL_ERROR "cuthost exited with ${host_exit}, expected ${expected}:\n${host_output}")
    endif()
endfunction()

# Each pattern must appear in the output (CMake regular expressions).
function(expect_output)
    foreach(pattern IN LISTS ARGN)
        if(NOT host_output MATCHES "${pattern}")
            message(FATAL_ERROR "cuthost printed no line matching '${pattern}':\n${host_output}")
        endif()
    endforeach()
endfunction()

# The lines cuthost prints for one file, from its name to the next file's.
function(file_report name out_var)
    string(FIND "${host_output}" "${name}\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "cuthost printed nothing for ${name}:\n${host_output}")
    endif()
    string(SUBSTRING "${host_output}" ${start} -1 rest)
    string(REGEX MATCH "^[^\n]*\n(  [^\n]*\n)*" report "${rest}")
    set(${out_var} "${report}" PARENT_SCOPE)
endfunction()

function(expect_report name)
    file_report("${name}" report)
    foreach(pattern IN LISTS ARGN)
        if(NOT report MATCHES "${pattern}")
            message(FATAL_ERROR "the report for ${name} has no line matching '${pattern}':\n${report}")
        endif()
    endforeach()
endfunction()

# The little-endian number of `size` bytes at `offset` of a hex dump.
function(hex_number hex offset size out_var)
    set(value "")
    math(EXPR last "${offset} + ${size} - 1")
    foreach(i RANGE ${offset} ${last})
        math(EXPR at "${i} * 2")
        string(SUBSTRING "${hex}" ${at} 2 byte)
        set(value "${byte}${value}")
    endforeach()
    math(EXPR value "0x${value}")
    set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

function(expect_field hex offset size expected what)
    hex_number("${hex}" ${offset} ${size} value)
    if(NOT value EQUAL expected)
        message(FATAL_ERROR "${what} is ${value}, expected ${expected}")
    endif()
endfunction()

# Checks a .bmp file of a 1-bit picture as the plug-in returns it: file header,
# 48-byte info block with a black and white palette, bottom-up rows.
function(expect_one_bit_bmp path width height)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "no ${path}")
    endif()
    math(EXPR stride "((${width} + 31) / 32) * 4")
    math(EXPR image_size "${stride} * ${height}")
    math(EXPR file_size "14 + 48 + ${image_size}")
    file(SIZE "${path}" actual_size)
    if(NOT actual_size EQUAL file_size)
        message(FATAL_ERROR "${path} holds ${actual_size} bytes, expected ${file_size}")
    endif()
    file(READ "${path}" hex HEX)
    string(SUBSTRING "${hex}" 0 4 magic)
    if(NOT magic STREQUAL "424d")
        message(FATAL_ERROR "${path} does not begin with BM")
    endif()
    expect_field("${hex}" 2 4 ${file_size} "bfSize")
    expect_field("${hex}" 6 4 0 "bfReserved")
    expect_field("${hex}" 10 4 62 "bfOffBits")
    expect_field("${hex}" 14 4 40 "biSize")
    expect_field("${hex}" 18 4 ${width} "biWidth")
    expect_field("${hex}" 22 4 ${height} "biHeight")
    expect_field("${hex}" 26 2 1 "biPlanes")
    expect_field("${hex}" 28 2 1 "biBitCount")
    expect_field("${hex}" 30 4 0 "biCompression")
    expect_field("${hex}" 34 4 ${image_size} "biSizeImage")
    string(SUBSTRING "${hex}" 108 16 palette)
    if(NOT palette STREQUAL "00000000ffffff00")
        message(FATAL_ERROR "the palette is ${palette}, expected black then white")
    endif()
endfunction()

# DIB row `row` (0 = the first in the file, the picture's bottom row) as hex.
function(bmp_row_hex path stride row out_var)
    file(READ "${path}" hex HEX)
    math(EXPR at "(62 + ${row} * ${stride}) * 2")
    math(EXPR length "${stride} * 2")
    string(SUBSTRING "${hex}" ${at} ${length} bytes)
    set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()

function(expect_bmp_row path stride row expected what)
    bmp_row_hex("${path}" ${stride} ${row} bytes)
    if(NOT bytes STREQUAL "${expected}")
        message(FATAL_ERROR "${what} of ${path} is ${bytes}, expected ${expected}")
    endif()
endfunction()

function(expect_same_file first second)
    file(SHA256 "${first}" first_hash)
    file(SHA256 "${second}" second_hash)
    if(NOT first_hash STREQUAL second_hash)
        message(FATAL_ERROR "${first} and ${second} differ")
    endif()
endfunction()

# The checkerboard sample: 121 x 64, 8-pixel squares, the top-left one white.
# Its top row starts white and its bottom row black, so a picture upside down
# or with black and white swapped shows in the first and last DIB rows.
function(expect_checker_bmp path)
    expect_one_bit_bmp("${path}" 121 64)
    expect_bmp_row("${path}" 16 0 "00ff00ff00ff00ff00ff00ff00ff0080" "the bottom row")
    expect_bmp_row("${path}" 16 63 "ff00ff00ff00ff00ff00ff00ff00ff00" "the top row")
endfunction()

if(CASE STREQUAL "opens_pictures")
    # All three samples by name, then the same files as memory input; the
    # output folders are made by cuthost.
    set(samples "${SAMPLES}/checker.cut" "${SAMPLES}/rings.cut" "${SAMPLES}/gradient.cut")
    run_host(--out "${WORK}/by-name" "${PLUGIN}" ${samples})
    expect_exit(0)
    expect_output(
        "GetPluginInfo 0: \"00IN\" \\(4\\)\n"
        "GetPluginInfo 1: \"cutload [0-9]+\\.[0-9]+\\.[0-9]+[^\n]*\""
        "GetPluginInfo 2: \"\\*\\.CUT\" \\(5\\)\n"
        "GetPluginInfo 3: \"CUT Loader Plug-in\" \\(18\\)\n"
        "opened 3 of 3, wrote 3 of 3\n")
    expect_report("${SAMPLES}/checker.cut"
        "IsSupported: 1 "
        "GetPictureInfo, file input: 0 \\(success\\): 121 x 64, 1 bpp\n"
        "GetPicture, file input: 0 \\(success\\)\n"
        "DIB: 121 x 64, 1 bpp, palette #000000 #FFFFFF; info block 48 bytes, bits block 1024 bytes"
        "wrote [^\n]*by-name/checker\\.bmp\n")
    expect_report("${SAMPLES}/rings.cut" "GetPictureInfo, file input: 0 \\(success\\): 320 x 200, 1 bpp\n")
    expect_checker_bmp("${WORK}/by-name/checker.bmp")
    expect_one_bit_bmp("${WORK}/by-name/rings.bmp" 320 200)
    expect_one_bit_bmp("${WORK}/by-name/gradient.bmp" 256 128)

    run_host(--memory --out "${WORK}/in-memory" "${PLUGIN}" ${samples})
    expect_exit(0)
    expect_report("${SAMPLES}/checker.cut"
        "GetPictureInfo, memory input: 0 \\(success\\): 121 x 64, 1 bpp\n"
        "GetPicture, memory input: 0 \\(success\\)\n")
    foreach(name checker rings gradient)
        expect_same_file("${WORK}/by-name/${name}.bmp" "${WORK}/in-memory/${name}.bmp")
    endforeach()

elseif(CASE STREQUAL "reports_failures")
    # Broken files among good ones: each is reported with its codes' meanings,
    # the good one is still written, and the exit code says that some failed.
    execute_process(COMMAND head -c 300 "${SAMPLES}/rings.cut" OUTPUT_FILE "${WORK}/truncated.cut")
    file(WRITE "${WORK}/words.cut" "these are words, not a picture\n")
    file(WRITE "${WORK}/header-only.cut" "CUT_V and nothing after the signature")
    foreach(input file memory)
        if(input STREQUAL "memory")
            set(memory_option --memory)
        else()
            set(memory_option "")
        endif()
        file(REMOVE "${WORK}/checker.bmp")
        run_host(${memory_option} --out "${WORK}" "${PLUGIN}" "${WORK}/truncated.cut" "${WORK}/missing.cut"
            "${WORK}/words.cut" "${SAMPLES}/checker.cut" "${WORK}/header-only.cut")
        expect_exit(1)
        expect_output("opened 1 of 5, wrote 1 of 5; not opened: [^\n]*truncated\\.cut, [^\n]*missing\\.cut")
        expect_report("${WORK}/truncated.cut"
            "IsSupported: 1 "
            "GetPictureInfo, ${input} input: 0 \\(success\\): 320 x 200, 1 bpp\n"
            "GetPicture, ${input} input: 3 \\(broken data\\)\n")
        expect_report("${WORK}/words.cut"
            "IsSupported: 0 "
            "GetPictureInfo, ${input} input: 2 \\(not a CUT picture\\)\n"
            "GetPicture, ${input} input: 8 \\(internal error \\(fewer than 64 bytes of data\\)\\)\n")
        expect_report("${WORK}/header-only.cut"
            "GetPicture, ${input} input: 8 \\(internal error")
        if(input STREQUAL "file")
            # By name the plug-in itself is asked about the missing file.
            expect_report("${WORK}/missing.cut"
                "cannot read the file: "
                "GetPictureInfo, file input: 6 \\(file read error\\)\n"
                "GetPicture, file input: 5 \\(memory error")
        else()
            expect_report("${WORK}/missing.cut" "cannot read the file: ")
        endif()
        foreach(broken truncated missing words header-only)
            if(EXISTS "${WORK}/${broken}.bmp")
                message(FATAL_ERROR "cuthost wrote ${broken}.bmp for a file that did not open")
            endif()
        endforeach()
        expect_checker_bmp("${WORK}/checker.bmp")
    endforeach()

    # A module that is no import filter.
    run_host("${WORK}/words.cut" "${SAMPLES}/checker.cut")
    expect_exit(1)
    expect_output("cannot load it: ")
    run_host(kernel32.dll "${SAMPLES}/checker.cut")
    expect_exit(1)
    expect_output("it has no export GetPluginInfo: not an import-filter plug-in")

elseif(CASE STREQUAL "host_problems")
    # What goes wrong around the plug-in, in words a user can act on.
    run_host("${OTHER_PLUGIN}" "${SAMPLES}/checker.cut")
    expect_exit(1)
    expect_output("cannot load it: this is a ${OTHER_BITS}-bit plug-in: use the ${OTHER_BITS}-bit cuthost\n")

    # The system's message for a module that is no program, with its placeholder filled in.
    file(WRITE "${WORK}/not-a-module.spi" "words\n")
    run_host("${WORK}/not-a-module.spi" "${SAMPLES}/checker.cut")
    expect_exit(1)
    expect_output("cannot load it: [^\n]*not-a-module\\.spi")
    if(host_output MATCHES "%[0-9]")
        message(FATAL_ERROR "a placeholder was printed:\n${host_output}")
    endif()

    # The plug-in opens the picture, the host cannot write it: counted apart.
    file(MAKE_DIRECTORY "${WORK}/out/checker.bmp")
    run_host(--out "${WORK}/out" "${PLUGIN}" "${SAMPLES}/checker.cut" "${SAMPLES}/rings.cut")
    expect_exit(1)
    expect_report("${SAMPLES}/checker.cut" "GetPicture, file input: 0 \\(success\\)\n" "not written: cannot create ")
    expect_output("opened 2 of 2, wrote 1 of 2; not written: [^\n]*checker\\.cut\n")

    # A file too big for this process to hold as memory input: said, and the next file still opens.
    if(HOST_BITS EQUAL 32)
        foreach(size 3221225472 2040109465)
            execute_process(COMMAND truncate -s ${size} "${WORK}/huge.cut" RESULT_VARIABLE made)
            if(NOT made EQUAL 0)
                message(FATAL_ERROR "cannot make a sparse file of ${size} bytes")
            endif()
            run_host(--memory --out "${WORK}/memory" "${PLUGIN}" "${WORK}/huge.cut" "${SAMPLES}/checker.cut")
            expect_exit(1)
            expect_report("${WORK}/huge.cut" "not enough memory to hold the whole file for memory input")
            expect_output("opened 1 of 2, wrote 1 of 2; not opened: [^\n]*huge\\.cut\n")
        endforeach()
        file(REMOVE "${WORK}/huge.cut")
    endif()

elseif(CASE STREQUAL "usage_errors")
    foreach(arguments "" "${PLUGIN}" "--out" "--bogus;${PLUGIN};${SAMPLES}/checker.cut")
        run_host(${arguments})
        expect_exit(2)
        expect_output("usage: cuthost ")
    endforeach()

elseif(CASE STREQUAL "unicode_names")
    # A folder and a file name outside the ANSI code page of the test's locale
    # (C.UTF-8: Western): only the Unicode exports can open the file, and the
    # plain path says so instead of passing a mangled name.
    set(folder "${WORK}/写真 Фото")
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SAMPLES}/checker.cut" "${folder}/市松.cut")
    foreach(memory_option "" --memory)
        file(REMOVE "${folder}/市松.bmp")
        run_host(--wide ${memory_option} --out "${folder}" "${PLUGIN}" "${folder}/市松.cut")
        expect_exit(0)
        expect_output(
            "GetPluginInfoW 0: \"00IN\" \\(4\\)\n"
            "GetPluginInfoW 3: \"CUT Loader Plug-in\" \\(18\\)\n")
        expect_report("${folder}/市松.cut"
            "IsSupportedW: 1 "
            "GetPictureInfoW, [a-z]+ input: 0 \\(success\\): 121 x 64, 1 bpp\n"
            "GetPictureW, [a-z]+ input: 0 \\(success\\)\n"
            "wrote [^\n]*写真 Фото/市松\\.bmp\n")
        expect_checker_bmp("${folder}/市松.bmp")
    endforeach()

    run_host(--out "${folder}" "${PLUGIN}" "${folder}/市松.cut")
    expect_exit(1)
    expect_report("${folder}/市松.cut" "no spelling in the ANSI code page: open it with --wide")

    # A plug-in without the Unicode exports: a clear refusal, not a crash.
    run_host(--wide kernel32.dll "${folder}/市松.cut")
    expect_exit(1)
    expect_output("it has no export GetPluginInfoW: --wide needs ")

else()
    message(FATAL_ERROR "unknown case '${CASE}'")
endif()
