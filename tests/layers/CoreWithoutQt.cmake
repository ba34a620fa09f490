# Fails when velmoria-save needs a Qt library, or when a source of the core
# or the tool reaches a Qt header through any chain of includes.

# Every library the program loads, those its libraries need included.
execute_process(COMMAND ldd "${TOOL}" OUTPUT_VARIABLE loaded RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${TOOL} failed (${status})")
endif()
if(NOT loaded MATCHES "libc\\.so")
  message(FATAL_ERROR "ldd listed nothing recognisable for ${TOOL}:\n${loaded}")
endif()
if(loaded MATCHES "libQt")
  message(FATAL_ERROR "velmoria-save loads Qt:\n${loaded}")
endif()

# The headers each source includes, with no include path but the
# repository's own and the system's; one that includes a Qt header either
# fails here (not found) or names a Qt folder.
set(failures "")
list(LENGTH SOURCES count)
if(count LESS 10)
  message(FATAL_ERROR "too few sources to check: ${SOURCES}")
endif()
foreach(source ${SOURCES})
  execute_process(COMMAND "${COMPILER}" -std=c++20 -I${ROOT} -M "${source}"
                  OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "${source}: ${errors}\n")
  elseif(headers MATCHES "[Qq]t6|/Qt[A-Z]")
    string(APPEND failures "${source} reaches a Qt header\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "velmoria-save loads no Qt; ${count} core sources reach no Qt header")
