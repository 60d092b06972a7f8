# Makes blockhost's manual page with help2man from the program's own help:
# blockhost --help for the synopsis and options, each command's help as a
# section of its own, blockhost help's examples and exit statuses as theirs,
# and docs/blockhost.h2m for the rest.
#
#   cmake -DBLOCKHOST=... -DHELP2MAN=... -DINCLUDE=... -DOUTPUT=... -P make_man_page.cmake
# The help is wrapped to 72 columns, so that under a section's indent the page
# fits 80.
set(ENV{COLUMNS} 72)
set(commands_file ${OUTPUT}.commands.h2m)
# The commands, as blockhost help lists them.
execute_process(COMMAND ${BLOCKHOST} help OUTPUT_VARIABLE top RESULT_VARIABLE status)
string(REGEX MATCH "\nSubcommands:\n([^\n]+\n)+" listed "${top}")
string(REGEX MATCHALL "\n  [a-z]+" commands "${listed}")
list(TRANSFORM commands STRIP)
if(NOT status EQUAL 0 OR NOT commands)
  message(FATAL_ERROR "blockhost help lists no commands")
endif()
set(text "[COMMANDS]\n")
foreach(command IN LISTS commands)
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
# The examples and exit statuses are blockhost help's.
foreach(part "Examples" "Exit status")
  string(REGEX MATCH "\n${part}:\n([^\n]+\n)+" lines "${top}")
  if(NOT lines)
    message(FATAL_ERROR "blockhost help has no ${part}")
  endif()
  string(REGEX REPLACE "^\n${part}:\n" "" lines "${lines}")
  string(REPLACE "\\" "\\e" lines "${lines}")
  string(REPLACE "\n  " "\n" lines "\n${lines}")
  string(SUBSTRING "${lines}" 1 -1 lines)
  string(TOUPPER "${part}" section)
  # help2man takes the top help's examples and what follows them for its own
  # EXAMPLES section: this one replaces it.
  if(part STREQUAL "Examples")
    set(section "=${section}")
  endif()
  string(APPEND text "[${section}]\n.nf\n${lines}.fi\n")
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
