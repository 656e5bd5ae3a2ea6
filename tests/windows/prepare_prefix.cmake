# Creates the 32-bit wine prefix at PREFIX once, with WINEBOOT, and waits with WINESERVER until
# it is written out, so that no later run prompts or sets it up again. Output goes to a log file
# beside the prefix: wine's servers outlive this script and would hold a pipe open.
if(EXISTS ${PREFIX}/system.reg)
  return()
endif()
foreach(tool WINEBOOT WINESERVER)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "wine is not installed (no ${tool}): run make deps-windows")
  endif()
endforeach()

set(environment WINEPREFIX=${PREFIX} WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
set(log ${PREFIX}.log)
foreach(step "${WINEBOOT};-i" "${WINESERVER};-w")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${step}
                  INPUT_FILE /dev/null OUTPUT_FILE ${log} ERROR_FILE ${log}
                  TIMEOUT 300 RESULT_VARIABLE failed)
  if(failed)
    file(READ ${log} output)
    message(FATAL_ERROR "${step} failed (${failed}):\n${output}")
  endif()
endforeach()
if(NOT EXISTS ${PREFIX}/system.reg)
  message(FATAL_ERROR "wineboot left no prefix at ${PREFIX}")
endif()
