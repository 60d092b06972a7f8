# ZAVIK_SANITIZE: a list of sanitizers (for example "address;undefined") that
# every target of the build, the loadable module included, is compiled and
# linked with. The first report ends the process, so a test cannot pass over one.
set(ZAVIK_SANITIZE "" CACHE STRING "Sanitizers to build every target with")

if(ZAVIK_SANITIZE)
  list(JOIN ZAVIK_SANITIZE "," zavik_sanitizers)
  add_compile_options(-fsanitize=${zavik_sanitizers} -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${zavik_sanitizers})
endif()
