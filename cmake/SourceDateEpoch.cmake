# cmake -DSOURCE_DIR=<dir> -DOUTPUT=<file> -P SourceDateEpoch.cmake
#
# Writes the date of the sources, in seconds since 1970, into OUTPUT:
# SOURCE_DATE_EPOCH when the build's environment sets it, else the date of
# the last commit, else nothing (an empty file). The file is rewritten only
# when its content changes, so what depends on it is remade only then. The
# FMUs take their generation date and their archive entries' times from it.
set(epoch "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE epoch RESULT_VARIABLE status ERROR_QUIET
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch "")
endif()
file(WRITE ${OUTPUT}.new "${epoch}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
