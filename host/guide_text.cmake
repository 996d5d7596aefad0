# Writes the man page as plain text with Windows line ends:
# cmake -DGROFF=<groff> -DPAGE=<sqlgate.1> -DOUTPUT=<sqlgate.txt> -P guide_text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${PAGE} OUTPUT_VARIABLE text
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${GROFF} could not write ${PAGE} as text: ${result}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
