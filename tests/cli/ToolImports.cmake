# Fails when the Windows tool imports a library whose start every run would
# pay for though few commands use it: shell32 and ole32 (and the user32 and
# gdi32 they bring) are loaded when a known folder is first asked for.

execute_process(COMMAND "${OBJDUMP}" -p "${TOOL}" OUTPUT_VARIABLE headers RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${TOOL} failed (${status})")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports MATCHES "KERNEL32")
  message(FATAL_ERROR "no imports recognisable in ${TOOL}:\n${imports}")
endif()
string(TOLOWER "${imports}" lowered)
foreach(library shell32 ole32 user32 gdi32 combase)
  if(lowered MATCHES "dll name: ${library}\\.dll")
    message(FATAL_ERROR "velmoria-save imports ${library}.dll:\n${imports}")
  endif()
endforeach()
