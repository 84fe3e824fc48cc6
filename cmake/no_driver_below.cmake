# harvane-stats makes its displays with the functions a run makes them
# with, which live below driver/: the harvane-stats program holds no code of
# driver/ (the recording path's run, which it must never link). That no
# source below driver/ includes it is the folders' rule of
# doc/architecture.md (Layout.IncludesFollowArchitecture).
#   cmake -DNM=... -DPROGRAM=... -P no_driver_below.cmake
execute_process(COMMAND "${NM}" -C "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed: ${status}")
endif()
string(REGEX MATCHALL "[^\n]*harvane::driver::[^\n]*" linked "${symbols}")
if(linked)
  list(LENGTH linked count)
  list(GET linked 0 first)
  message(FATAL_ERROR "${PROGRAM} holds ${count} symbols of driver/, such as:\n${first}")
endif()
