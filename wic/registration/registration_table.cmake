# Reads registration.table and writes what each way of registering needs from
# it: the rows for the DLL's DllRegisterServer and DllUnregisterServer, the
# decoder's GUIDs for its code, the .reg files and the MSI's source. Used at
# configure time by wic/registration/CMakeLists.txt; with no compiler
# involved, every build writes the same files.
#
# After cutload_wic_read_table(FILE VERSION), in the caller's scope:
#   wic_rows                 the row numbers, 0 to N-1
#   wic_row_<i>_scope        decoder or shell
#   wic_row_<i>_base         the base key below HKEY_LOCAL_MACHINE
#   wic_row_<i>_key          the key below the base, "" for the base itself
#   wic_row_<i>_name         the value's name, "" for the default value
#   wic_row_<i>_type         text, number, bytes, module or key
#   wic_row_<i>_data         the value ("" for module and key)
#   wic_<NAME>               each constant of the table, e.g. wic_CLSID
#
# Where DllRegisterServer records the shell values it wrote, so that
# DllUnregisterServer removes only those: values of this key below the
# decoder's own key, each named after the value it stands for. The MSI
# keeps the same record.
set(CUTLOAD_WIC_RECORD_KEY "WrittenShellValues")

macro(cutload_wic_read_table table_file version)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table_file}")
    file(STRINGS "${table_file}" wic_table_lines)
    set(wic_VERSION "${version}")
    set(wic_constant_names VERSION)
    set(wic_rows "")
    set(wic_row_count 0)
    foreach(wic_line IN LISTS wic_table_lines)
        if(wic_line MATCHES "^[ \t]*(#.*)?$")
            continue()
        endif()
        if(wic_line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*(.*[^ \t])[ \t]*$")
            set(wic_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
            list(APPEND wic_constant_names "${CMAKE_MATCH_1}")
            continue()
        endif()
        foreach(wic_constant IN LISTS wic_constant_names)
            string(REPLACE "@${wic_constant}@" "${wic_${wic_constant}}" wic_line "${wic_line}")
        endforeach()
        if(wic_line MATCHES "@[A-Za-z_]+@")
            message(FATAL_ERROR "${table_file}: an unknown constant in: ${wic_line}")
        endif()
        string(REPLACE "|" ";" wic_fields "${wic_line}")
        list(LENGTH wic_fields wic_field_count)
        if(NOT wic_field_count EQUAL 6)
            message(FATAL_ERROR "${table_file}: a row needs six fields: ${wic_line}")
        endif()
        set(wic_row_fields "")
        foreach(wic_field IN LISTS wic_fields)
            string(STRIP "${wic_field}" wic_field)
            list(APPEND wic_row_fields "${wic_field}")
        endforeach()
        list(GET wic_row_fields 0 wic_scope)
        list(GET wic_row_fields 1 wic_base)
        list(GET wic_row_fields 2 wic_key)
        list(GET wic_row_fields 3 wic_name)
        list(GET wic_row_fields 4 wic_type)
        list(GET wic_row_fields 5 wic_data)
        if(NOT wic_scope MATCHES "^(decoder|shell)$")
            message(FATAL_ERROR "${table_file}: scope must be decoder or shell: ${wic_line}")
        endif()
        if(NOT wic_type MATCHES "^(text|number|bytes|module|key)$")
            message(FATAL_ERROR "${table_file}: unknown type ${wic_type}: ${wic_line}")
        endif()
        if(wic_key STREQUAL "-")
            set(wic_key "")
        endif()
        if(wic_name STREQUAL "@" OR wic_name STREQUAL "-")
            set(wic_name "")
        endif()
        if(wic_data STREQUAL "-")
            set(wic_data "")
        endif()
        if(wic_type STREQUAL "bytes")
            string(REPLACE " " "" wic_data "${wic_data}")
            if(NOT wic_data MATCHES "^([0-9A-Fa-f][0-9A-Fa-f])+$")
                message(FATAL_ERROR "${table_file}: bytes are hex pairs: ${wic_line}")
            endif()
            string(TOUPPER "${wic_data}" wic_data)
        elseif(wic_type STREQUAL "number" AND NOT wic_data MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${table_file}: a number is decimal: ${wic_line}")
        endif()
        set(wic_row_${wic_row_count}_scope "${wic_scope}")
        set(wic_row_${wic_row_count}_base "${wic_base}")
        set(wic_row_${wic_row_count}_key "${wic_key}")
        set(wic_row_${wic_row_count}_name "${wic_name}")
        set(wic_row_${wic_row_count}_type "${wic_type}")
        set(wic_row_${wic_row_count}_data "${wic_data}")
        list(APPEND wic_rows ${wic_row_count})
        math(EXPR wic_row_count "${wic_row_count} + 1")
    endforeach()
endmacro()

# The full key of row i below HKEY_LOCAL_MACHINE.
function(cutload_wic_row_key i out)
    if(wic_row_${i}_key STREQUAL "")
        set(${out} "${wic_row_${i}_base}" PARENT_SCOPE)
    else()
        set(${out} "${wic_row_${i}_base}\\${wic_row_${i}_key}" PARENT_SCOPE)
    endif()
endfunction()

# The name of row i's entry in the record of shell values written.
function(cutload_wic_record_name i out)
    cutload_wic_row_key(${i} key)
    set(name "${wic_row_${i}_name}")
    if(name STREQUAL "")
        set(name "@")
    endif()
    set(${out} "${key}\\${name}" PARENT_SCOPE)
endfunction()

# The distinct bases of the decoder's rows: the keys that are the decoder's own.
function(cutload_wic_decoder_bases out)
    set(bases "")
    foreach(i IN LISTS wic_rows)
        if(wic_row_${i}_scope STREQUAL "decoder")
            list(APPEND bases "${wic_row_${i}_base}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES bases)
    set(${out} "${bases}" PARENT_SCOPE)
endfunction()

# A key of the 64-bit view as the 32-bit view of 64-bit Windows holds it.
function(cutload_wic_wow64_key key out)
    if(key MATCHES "^Software\\\\Classes\\\\(.*)$")
        set(${out} "Software\\Classes\\WOW6432Node\\${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(key MATCHES "^Software\\\\(.*)$")
        set(${out} "Software\\WOW6432Node\\${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        message(FATAL_ERROR "no 32-bit view known for ${key}")
    endif()
endfunction()

# "\" and the quotes escaped, as C++ and .reg strings need them.
function(cutload_wic_quoted text out)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(cutload_wic_write_cpp_rows out_file)
    set(rows "")
    foreach(i IN LISTS wic_rows)
        set(scope "RegistryScope::kDecoder")
        if(wic_row_${i}_scope STREQUAL "shell")
            set(scope "RegistryScope::kShell")
        endif()
        set(type_of_text "kText")
        set(type_of_number "kNumber")
        set(type_of_bytes "kBytes")
        set(type_of_module "kModulePath")
        set(type_of_key "kKeyOnly")
        set(type "RegistryType::${type_of_${wic_row_${i}_type}}")
        cutload_wic_quoted("${wic_row_${i}_base}" base)
        cutload_wic_quoted("${wic_row_${i}_key}" key)
        cutload_wic_quoted("${wic_row_${i}_name}" name)
        set(text "\"\"")
        set(number 0)
        set(bytes "\"\"")
        set(size 0)
        if(wic_row_${i}_type STREQUAL "text")
            cutload_wic_quoted("${wic_row_${i}_data}" text)
        elseif(wic_row_${i}_type STREQUAL "number")
            set(number "${wic_row_${i}_data}u")
        elseif(wic_row_${i}_type STREQUAL "bytes")
            string(REGEX REPLACE "([0-9A-F][0-9A-F])" "\\\\x\\1" bytes "${wic_row_${i}_data}")
            set(bytes "\"${bytes}\"")
            string(LENGTH "${wic_row_${i}_data}" digits)
            math(EXPR size "${digits} / 2")
        endif()
        cutload_wic_record_name(${i} record)
        cutload_wic_quoted("${record}" record)
        string(APPEND rows "    {${scope}, ${base}, ${key}, ${name}, ${type}, ${text}, ${number}, ${bytes}, ${size}, ${record}},\n")
    endforeach()
    file(CONFIGURE OUTPUT "${out_file}" CONTENT
"// Generated from wic/registration/registration.table: edit that file.
${rows}" @ONLY)
endfunction()

# A GUID's text as a C initializer, and the header of the decoder's identities.
function(cutload_wic_guid_initializer guid out)
    string(REGEX REPLACE "[{}-]" "" hex "${guid}")
    string(LENGTH "${hex}" digits)
    if(NOT guid MATCHES "^{[0-9A-Fa-f-]+}$" OR NOT digits EQUAL 32)
        message(FATAL_ERROR "not a GUID: ${guid}")
    endif()
    string(SUBSTRING "${hex}" 0 8 data1)
    string(SUBSTRING "${hex}" 8 4 data2)
    string(SUBSTRING "${hex}" 12 4 data3)
    set(bytes "")
    foreach(at 16 18 20 22 24 26 28 30)
        string(SUBSTRING "${hex}" ${at} 2 byte)
        list(APPEND bytes "0x${byte}")
    endforeach()
    list(JOIN bytes ", " bytes)
    set(${out} "{0x${data1}, 0x${data2}, 0x${data3}, {${bytes}}}" PARENT_SCOPE)
endfunction()

function(cutload_wic_write_identity_header out_file)
    cutload_wic_guid_initializer("${wic_CLSID}" clsid)
    cutload_wic_guid_initializer("${wic_CONTAINER_FORMAT}" container)
    cutload_wic_quoted("${wic_CLSID}" clsid_text)
    cutload_wic_quoted("${CUTLOAD_WIC_RECORD_KEY}" record_key)
    file(CONFIGURE OUTPUT "${out_file}" CONTENT
"// Generated from wic/registration/registration.table: edit that file.
#ifndef WIC_REGISTRATION_IDENTITY_H
#define WIC_REGISTRATION_IDENTITY_H

// The decoder's class, as GUID initializers and as registry text.
#define CUTLOAD_WIC_DECODER_CLSID @clsid@
#define CUTLOAD_WIC_DECODER_CLSID_TEXT @clsid_text@
// The container format the decoder reports for CUT pictures.
#define CUTLOAD_WIC_CONTAINER_FORMAT @container@
// The key below the decoder's own that records the shell values written.
#define CUTLOAD_WIC_RECORD_KEY @record_key@

#endif
" @ONLY)
endfunction()

# One .reg value line.
function(cutload_wic_reg_value i module_path out)
    set(name "@")
    if(NOT wic_row_${i}_name STREQUAL "")
        cutload_wic_quoted("${wic_row_${i}_name}" name)
    endif()
    set(type "${wic_row_${i}_type}")
    set(data "${wic_row_${i}_data}")
    if(type STREQUAL "text")
        cutload_wic_quoted("${data}" value)
    elseif(type STREQUAL "module")
        cutload_wic_quoted("${module_path}" value)
    elseif(type STREQUAL "number")
        math(EXPR hex "${data}" OUTPUT_FORMAT HEXADECIMAL)
        string(REGEX REPLACE "^0x" "" hex "${hex}")
        string(LENGTH "${hex}" digits)
        while(digits LESS 8)
            set(hex "0${hex}")
            math(EXPR digits "${digits} + 1")
        endwhile()
        string(TOLOWER "${hex}" hex)
        set(value "dword:${hex}")
    elseif(type STREQUAL "bytes")
        string(TOLOWER "${data}" hex)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1," hex "${hex}")
        string(REGEX REPLACE ",$" "" hex "${hex}")
        set(value "hex:${hex}")
    else()
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    set(${out} "${name}=${value}\r\n" PARENT_SCOPE)
endfunction()

# The keys and values of the rows of `scope`, in the table's order, each key
# written once: for the 32-bit view when `wow64` is set.
function(cutload_wic_reg_section scope module_path wow64 out)
    set(keys "")
    foreach(i IN LISTS wic_rows)
        if(wic_row_${i}_scope STREQUAL scope)
            cutload_wic_row_key(${i} key)
            list(APPEND keys "${key}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES keys)
    set(text "")
    foreach(key IN LISTS keys)
        set(shown "${key}")
        if(wow64)
            cutload_wic_wow64_key("${key}" shown)
        endif()
        string(APPEND text "[HKEY_LOCAL_MACHINE\\${shown}]\r\n")
        foreach(i IN LISTS wic_rows)
            cutload_wic_row_key(${i} row_key)
            if(wic_row_${i}_scope STREQUAL scope AND row_key STREQUAL key)
                cutload_wic_reg_value(${i} "${module_path}" line)
                string(APPEND text "${line}")
            endif()
        endforeach()
        string(APPEND text "\r\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The decoder's own keys removed, for the 32-bit view when `wow64` is set.
function(cutload_wic_reg_removals wow64 out)
    cutload_wic_decoder_bases(bases)
    set(text "")
    foreach(base IN LISTS bases)
        if(wow64)
            cutload_wic_wow64_key("${base}" base)
        endif()
        string(APPEND text "[-HKEY_LOCAL_MACHINE\\${base}]\r\n")
    endforeach()
    set(${out} "${text}\r\n" PARENT_SCOPE)
endfunction()

# The three .reg files: the 64-bit decoder with the shell entries, the 32-bit
# decoder on 64-bit Windows, and the removal of both. Windows line ends.
function(cutload_wic_write_reg_files out_dir path64 path32)
    set(head "Windows Registry Editor Version 5.00\r\n\r\n")
    cutload_wic_reg_removals(OFF remove64)
    cutload_wic_reg_removals(ON remove32)
    cutload_wic_reg_section(decoder "${path64}" OFF decoder64)
    cutload_wic_reg_section(decoder "${path32}" ON decoder32)
    cutload_wic_reg_section(shell "" OFF shell)
    file(WRITE "${out_dir}/cutload-wic-x64.reg"
        "${head}; The 64-bit decoder, ${path64}, and the shell's entries for .cut.\r\n\r\n${remove64}${decoder64}${shell}")
    file(WRITE "${out_dir}/cutload-wic-x86-on-x64.reg"
        "${head}; The 32-bit decoder on 64-bit Windows, ${path32}.\r\n\r\n${remove32}${decoder32}")
    # The shell's values are removed one by one: their keys are shared.
    set(shell_removals "")
    set(keys "")
    foreach(i IN LISTS wic_rows)
        if(wic_row_${i}_scope STREQUAL "shell")
            cutload_wic_row_key(${i} key)
            list(APPEND keys "${key}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES keys)
    foreach(key IN LISTS keys)
        string(APPEND shell_removals "[HKEY_LOCAL_MACHINE\\${key}]\r\n")
        foreach(i IN LISTS wic_rows)
            cutload_wic_row_key(${i} row_key)
            if(wic_row_${i}_scope STREQUAL "shell" AND row_key STREQUAL key)
                set(name "@")
                if(NOT wic_row_${i}_name STREQUAL "")
                    cutload_wic_quoted("${wic_row_${i}_name}" name)
                endif()
                string(APPEND shell_removals "${name}=-\r\n")
            endif()
        endforeach()
        string(APPEND shell_removals "\r\n")
    endforeach()
    file(WRITE "${out_dir}/cutload-wic-uninstall.reg"
        "${head}; Removes both decoders and the shell's entries for .cut.\r\n\r\n${remove64}${remove32}${shell_removals}")
endfunction()

# XML attribute text.
function(cutload_wic_xml text out)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An SQL string literal for msibuild.
function(cutload_wic_sql text out)
    string(REPLACE "'" "''" text "${text}")
    set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

# The MSI's source: the template with the registry components filled in, and
# the SQL that adds, after wixl, what wixl cannot express: keys without
# values, binary values, the removal of the decoder's keys before they are
# written, and the conditions of the shell's values.
#   arch64: the 64-bit decoder's component (ON) or the 32-bit one's
function(cutload_wic_write_msi_source template out_wxs out_sql)
    set(queries "")
    set(components "")
    set(searches "")
    set(refs "")
    foreach(arch 64 32)
        set(component "Decoder${arch}")
        set(file_id "DecoderDll${arch}")
        set(values "")
        foreach(i IN LISTS wic_rows)
            if(NOT wic_row_${i}_scope STREQUAL "decoder")
                continue()
            endif()
            cutload_wic_row_key(${i} key)
            cutload_wic_xml("${key}" key_xml)
            cutload_wic_xml("${wic_row_${i}_name}" name_xml)
            set(id "reg${arch}_${i}")
            set(type "${wic_row_${i}_type}")
            if(type STREQUAL "key")
                cutload_wic_sql("${key}" key_sql)
                list(APPEND queries "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('${id}', 2, ${key_sql}, '*', '${component}')")
                continue()
            endif()
            if(type STREQUAL "text")
                cutload_wic_xml("${wic_row_${i}_data}" value)
                set(wix_type string)
            elseif(type STREQUAL "module")
                set(value "[#${file_id}]")
                set(wix_type string)
            elseif(type STREQUAL "number")
                set(value "${wic_row_${i}_data}")
                set(wix_type integer)
            else()
                # wixl writes binary values as text: the SQL below makes them binary.
                set(value "${wic_row_${i}_data}")
                set(wix_type string)
                list(APPEND queries "UPDATE `Registry` SET `Value` = '#x${wic_row_${i}_data}' WHERE `Registry` = '${id}'")
            endif()
            string(APPEND values "          <RegistryValue Id=\"${id}\" Root=\"HKLM\" Key=\"${key_xml}\" Name=\"${name_xml}\" Type=\"${wix_type}\" Value=\"${value}\"/>\n")
        endforeach()
        set(wic_values_${arch} "${values}")
        cutload_wic_decoder_bases(bases)
        set(n 0)
        foreach(base IN LISTS bases)
            cutload_wic_sql("${base}" base_sql)
            list(APPEND queries "INSERT INTO `RemoveRegistry` (`RemoveRegistry`, `Root`, `Key`, `Name`, `Component_`) VALUES ('remove${arch}_${n}', 2, ${base_sql}, '-', '${component}')")
            math(EXPR n "${n} + 1")
        endforeach()
    endforeach()
    # Each shell value is a component of its own, written where no other
    # program has set the value (and removed only where the record says it
    # was written), its key path the record's entry.
    foreach(i IN LISTS wic_rows)
        if(NOT wic_row_${i}_scope STREQUAL "shell")
            continue()
        endif()
        cutload_wic_row_key(${i} key)
        cutload_wic_xml("${key}" key_xml)
        cutload_wic_xml("${wic_row_${i}_name}" name_xml)
        cutload_wic_xml("${wic_row_${i}_data}" value_xml)
        cutload_wic_record_name(${i} record)
        cutload_wic_xml("${record}" record_xml)
        set(record_key_xml "Software\\Classes\\CLSID\\${wic_CLSID}\\${CUTLOAD_WIC_RECORD_KEY}")
        string(APPEND searches
"    <Property Id=\"SHELL_VALUE_${i}_SET\">
      <RegistrySearch Id=\"FindShellValue${i}\" Root=\"HKLM\" Key=\"${key_xml}\" Name=\"${name_xml}\" Type=\"raw\" Win64=\"yes\"/>
    </Property>
    <Property Id=\"SHELL_VALUE_${i}_OURS\">
      <RegistrySearch Id=\"FindShellRecord${i}\" Root=\"HKLM\" Key=\"${record_key_xml}\" Name=\"${record_xml}\" Type=\"raw\" Win64=\"yes\"/>
    </Property>
")
        string(APPEND components
"          <Component Id=\"Shell${i}\" Guid=\"*\" Win64=\"yes\">
            <RegistryValue Id=\"shell_${i}\" Root=\"HKLM\" Key=\"${key_xml}\" Name=\"${name_xml}\" Type=\"string\" Value=\"${value_xml}\"/>
            <RegistryValue Id=\"record_${i}\" Root=\"HKLM\" Key=\"${record_key_xml}\" Name=\"${record_xml}\" Type=\"string\" Value=\"${value_xml}\" KeyPath=\"yes\"/>
          </Component>
")
        string(APPEND refs "      <ComponentRef Id=\"Shell${i}\"/>\n")
        list(APPEND queries "UPDATE `Component` SET `Condition` = '(NOT Installed AND NOT SHELL_VALUE_${i}_SET) OR (Installed AND SHELL_VALUE_${i}_OURS)' WHERE `Component` = 'Shell${i}'")
    endforeach()
    list(PREPEND queries "CREATE TABLE `RemoveRegistry` (`RemoveRegistry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, `Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `RemoveRegistry`)")
    set(CUTLOAD_WIC_DECODER64_VALUES "${wic_values_64}")
    set(CUTLOAD_WIC_DECODER32_VALUES "${wic_values_32}")
    set(CUTLOAD_WIC_SHELL_SEARCHES "${searches}")
    set(CUTLOAD_WIC_SHELL_COMPONENTS "${components}")
    set(CUTLOAD_WIC_SHELL_REFS "${refs}")
    cutload_wic_xml("${wic_FRIENDLY_NAME}" CUTLOAD_WIC_PRODUCT_NAME)
    set(CUTLOAD_WIC_VERSION "${wic_VERSION}")
    configure_file("${template}" "${out_wxs}" @ONLY)
    string(REPLACE ";" "\n" query_lines "${queries}")
    file(WRITE "${out_sql}" "${query_lines}\n")
endfunction()
