# Fails when the executable EXE imports from USER32.dll.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()
string(TOUPPER "${headers}" headers)
if(headers MATCHES "DLL NAME: USER32.DLL")
    message(FATAL_ERROR "${EXE} imports from USER32.dll")
endif()
