# Makes blockhost's manual page with help2man from the program's own help:
# blockhost --help for the synopsis and options, each command's help as a
# section of its own, and docs/blockhost.h2m for the rest.
#
#   cmake -DBLOCKHOST=... -DHELP2MAN=... -DINCLUDE=... -DOUTPUT=... -P make_man_page.cmake
set(commands_file ${OUTPUT}.commands.h2m)
set(text "[COMMANDS]\n")
foreach(command run sizes info linearize bode check help)
  execute_process(COMMAND ${BLOCKHOST} help ${command} OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "blockhost help ${command} failed")
  endif()
  # Roff reads a backslash as an escape, and a line that starts with a dot
  # or a quote as a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
  string(APPEND text ".SS \"blockhost ${command}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${commands_file} "${text}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --source=Zavik_sf
          --name=load\ a\ block\ module\ and\ drive\ it
          --include=${commands_file} --include=${INCLUDE} --output=${OUTPUT} ${BLOCKHOST}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${errors}")
endif()
