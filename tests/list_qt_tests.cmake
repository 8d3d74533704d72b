# Run after a Qt Test program is built: asks it for its test functions and
# their data rows (-datatags) and writes them to OUTPUT as a CMake list, so
# that CTest runs each row as a test of its own.
#   cmake -D PROGRAM=path -D OUTPUT=file -P list_qt_tests.cmake

set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${PROGRAM}" -datatags
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} -datatags failed (${status}):\n${listing}${errors}")
endif()

# Each line is "Class function" or "Class function data row"; a row's name
# may hold spaces, the class and function names never do.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[^ ]+ ([^ ]+)( (.+))?$")
    set(name "${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_3)
      string(APPEND name ":${CMAKE_MATCH_3}")
    endif()
    list(APPEND names "[==[${name}]==]")
  endif()
endforeach()
list(JOIN names "\n  " body)
file(WRITE "${OUTPUT}" "set(qt_test_functions\n  ${body}\n)\n")
