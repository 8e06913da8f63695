# Fails unless the compiler checks hostLog's values against its format: a
# call whose values match compiles, and one whose values do not is refused.
foreach(kind match mismatch)
  if(kind STREQUAL "match")
    set(call [[hostLog(kLogError, "%s has %d faces\n", "topo", 3);]])
  else()
    set(call [[hostLog(kLogError, "%s has %d faces\n", 3, "topo");]])
  endif()
  file(WRITE ${WORK}/log_${kind}.cpp "#include \"host/log.h\"\nvoid f() { ${call} }\n")
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -Werror=format -I${SOURCE}/src/kestgl
            -I${SOURCE}/platform/tark/include ${WORK}/log_${kind}.cpp
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(kind STREQUAL "match" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "a call whose values match its format does not compile:\n${err}")
  elseif(kind STREQUAL "mismatch" AND (rc EQUAL 0 OR NOT err MATCHES "format"))
    message(FATAL_ERROR "a call whose values do not match its format compiles")
  endif()
endforeach()
