# Fails unless the driver library at LIBRARY exports exactly the fourteen entry points, listed by
# the tool at NM.
include(${CMAKE_CURRENT_LIST_DIR}/../../entry_point_names.cmake)
set(expected ${VELMO_ENTRY_POINTS})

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
