# zavik_released_binary(<target> [THREADS_AND_LOADING])
#
# Makes <target> one of the binaries the Linux release ships (blockhost,
# fmu_import, the stand-in libraries, the FMU binaries), so that it runs on
# glibc 2.28 and later with nothing else of the machine's:
#   - the C++ runtime is linked in (Debian 10's and 11's are too old for
#     C++20); the GCC runtime, whose static unwinder asks glibc 2.35's
#     _dl_find_object, is the machine's shared libgcc_s.so.1, which every glibc
#     system has;
#   - the calls whose versions are newer than 2.28 are sent to the oldest
#     versions (host/platform/glibc_baseline.cpp), the program's start too for
#     an executable;
#   - unused sections are collected, which also leaves out the bindings a
#     binary does not call.
# THREADS_AND_LOADING: the binary makes threads or loads libraries, calls that
# glibc 2.28 keeps in libpthread.so.0 and libdl.so.2, which it then names.
# Does nothing on Windows (the toolchain links its runtime in) and in the
# sanitized builds, whose runtimes expect the shared C++ runtime.
function(zavik_released_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "THREADS_AND_LOADING" "" "")
  if(WIN32 OR ZAVIK_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--gc-sections)
  if(NOT TARGET zavik_glibc_baseline)
    return()
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:zavik_glibc_baseline>)
  get_target_property(wrapped zavik_glibc_baseline ZAVIK_WRAPPED)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:zavik_glibc_baseline_start>)
    list(APPEND wrapped __libc_start_main)
  endif()
  list(TRANSFORM wrapped PREPEND "-Wl,--wrap=")
  target_link_options(${target} PRIVATE ${wrapped})
  if(arg_THREADS_AND_LOADING)
    target_link_options(${target} PRIVATE
      -Wl,--push-state,--no-as-needed -l:libpthread.so.0 -l:libdl.so.2 -Wl,--pop-state)
  endif()
endfunction()
