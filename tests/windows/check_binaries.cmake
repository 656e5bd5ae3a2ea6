# Fails unless the Windows binaries in BIN (velmo.dll, hostnet.dll, hostsupport.dll,
# velmo-host.exe) are 32-bit PE files that need no DLL beyond the system's and each other, and
# velmo.dll exports exactly the fourteen entry points under their plain names, as the tool at
# OBJDUMP lists them. The lists are written out here, apart from velmo.def, so that a name
# missing from it or added to it shows up.
cmake_policy(VERSION 3.25)

set(entry_points
    UDrvClose
    UDrvCompareAddressW
    UDrvGetHeaderAddressW
    UDrvGetTypeW
    UDrvOpenW
    UDrvReadGroupFinishW
    UDrvReadGroupStartW
    UDrvValidAddressExW
    UDrvValidAddressW
    UDrvValidHeaderW
    UDrvWriteGroupFinish
    UDrvWriteGroupStartW
    UDrvWriteItemFinish
    UDrvWriteItemStartW)
# Every 32-bit Windows system has these; the C runtime and the threads library are linked in.
set(system_dlls kernel32.dll msvcrt.dll ws2_32.dll user32.dll advapi32.dll)

set(failures "")

function(dump file out_listing)
  if(NOT EXISTS "${OBJDUMP}")
    message(FATAL_ERROR "i686-w64-mingw32-objdump is not installed: run make deps-windows")
  endif()
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: build the windows preset first "
                        "(cmake --preset windows && cmake --build --preset windows)")
  endif()
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${file}")
  endif()
  set(${out_listing} "${listing}" PARENT_SCOPE)
endfunction()

# Checks the format and the imports of `file`: every DLL it imports is a system DLL or one of
# `own`, and every one of `required` is imported.
function(check_imports file own required)
  dump(${file} listing)
  get_filename_component(name ${file} NAME)
  if(NOT listing MATCHES "file format pei-i386" OR NOT listing MATCHES "Magic[ \t]+010b")
    list(APPEND failures "${name} is not a 32-bit PE file")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${listing}")
  set(imported "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    list(APPEND imported ${dll})
    if(NOT dll IN_LIST system_dlls AND NOT dll IN_LIST own)
      list(APPEND failures "${name} imports ${dll}, which is neither a system DLL nor ours")
    endif()
  endforeach()
  foreach(dll IN LISTS required)
    if(NOT dll IN_LIST imported)
      list(APPEND failures "${name} does not import ${dll}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_imports(${BIN}/velmo.dll "hostnet.dll;hostsupport.dll" "hostnet.dll;hostsupport.dll")
check_imports(${BIN}/hostnet.dll "" "")
check_imports(${BIN}/hostsupport.dll "" "")
check_imports(${BIN}/velmo-host.exe "hostnet.dll" "")

dump(${BIN}/velmo.dll listing)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" names_block "${listing}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" name_lines "${names_block}")
set(exported "")
foreach(line IN LISTS name_lines)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" exported_name "${line}")
  string(STRIP "${exported_name}" exported_name)
  list(APPEND exported "${exported_name}")
endforeach()
list(SORT exported)
if(NOT exported STREQUAL entry_points)
  list(JOIN exported "\n  " exported_text)
  list(APPEND failures "velmo.dll exports by name:\n  ${exported_text}\ninstead of the fourteen entry points")
endif()
# An export without a name (by ordinal only) would not show in the name table.
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\] +[0-9a-f]+ Export RVA" addresses "${listing}")
list(LENGTH addresses address_count)
if(NOT address_count EQUAL 14)
  list(APPEND failures "velmo.dll has ${address_count} exports instead of 14")
endif()

if(failures)
  list(JOIN failures "\n" failure_text)
  message(FATAL_ERROR "${failure_text}")
endif()
