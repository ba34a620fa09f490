# Fails when a Windows program imports a library whose loading every start
# would pay for though the way it is mostly used needs none of it: the tool
# loads shell32 and ole32 (and the user32 and gdi32 they bring) when a known
# folder is first asked for; the editor binds comctl32, shell32 and ole32
# when first called (win32window/delay-load).
#   cmake -DPROGRAM=x.exe -DOBJDUMP=objdump "-DNOT_IMPORTED=a;b" -P ProgramImports.cmake

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed (${status})")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports MATCHES "KERNEL32")
  message(FATAL_ERROR "no imports recognisable in ${PROGRAM}:\n${imports}")
endif()
string(TOLOWER "${imports}" lowered)
foreach(library ${NOT_IMPORTED})
  if(lowered MATCHES "dll name: ${library}\\.dll")
    message(FATAL_ERROR "${PROGRAM} imports ${library}.dll:\n${imports}")
  endif()
endforeach()
