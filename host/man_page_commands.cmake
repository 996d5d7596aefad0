# Writes the man page's section on the three subcommands from their own
# --help: cmake -DSQLGATE=<the command> -DOUTPUT=<include file for help2man>
# -P man_page_commands.cmake
set(text "[COMMANDS]\n")
foreach(subcommand column lookup command)
    execute_process(COMMAND ${SQLGATE} ${subcommand} --help OUTPUT_VARIABLE help
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${SQLGATE} ${subcommand} --help failed: ${result}")
    endif()
    # Backslashes and leading dots are roff's own.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)\\." "\\1\\\\&." help "${help}")
    string(APPEND text ".SS ${subcommand}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
