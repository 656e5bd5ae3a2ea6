# Fails unless the driver library at LIBRARY exports exactly the fourteen entry points, listed by
# the tool at NM. The list is written out here, apart from the linker's export list, so that a
# name missing from that list or added to it shows up.
set(expected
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

execute_process(COMMAND ${NM} --dynamic --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list the dynamic symbols of ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+) ")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
list(SORT expected)

if(NOT exported STREQUAL expected)
  list(JOIN exported "\n  " exported_text)
  message(FATAL_ERROR "${LIBRARY} exports:\n  ${exported_text}\ninstead of the fourteen entry points")
endif()
