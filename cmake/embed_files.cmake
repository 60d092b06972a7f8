# Writes a C++ source that holds files as byte arrays, so that a program
# carries them without reading them at run time (the HTML pages' chart
# library, style and script).
#
#   cmake -DOUTPUT=page_assets.cpp -DNAMES="NAME|..." -DFILES="path|..." -P embed_files.cmake
#
# Each file becomes `extern const std::string_view NAME;` over its bytes.
set(text "// Made at build time by cmake/embed_files.cmake; edit the files it embeds.\n")
string(APPEND text "#include <string_view>\n\n")
string(REPLACE "|" ";" NAMES "${NAMES}")
string(REPLACE "|" ";" FILES "${FILES}")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  file(READ ${file} bytes HEX)
  string(LENGTH "${bytes}" digits)
  math(EXPR size "${digits} / 2")
  # Sixteen bytes a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(REGEX REPLACE "(('[^']*',){16})" "\\1\n" bytes "${bytes}")
  string(APPEND text "namespace {\nconst char ${name}_bytes[] = {\n${bytes}0};\n}\n")
  string(APPEND text "extern const std::string_view ${name}{${name}_bytes, ${size}};\n\n")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
