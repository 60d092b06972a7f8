# The Windows module, Zavik_sf.mexw32 or Zavik_sf.mexw64 by the target's
# pointer size: a DLL whose export table holds
# mexFunction alone (Zavik_sf.def) and whose host calls are imported from
# libmx.dll and libmex.dll through import libraries made from the module's own
# lists of those calls (libmx.def, libmex.def), not from any host's build.
if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "dlltool not found: set CMAKE_DLLTOOL (the toolchain file does)")
endif()

foreach(hostlib libmx libmex)
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${hostlib}.def)
  set(implib ${CMAKE_CURRENT_BINARY_DIR}/${hostlib}-module-imports.a)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${hostlib}.dll --output-lib ${implib}
    DEPENDS ${def}
    COMMENT "Import library for ${hostlib}.dll from ${hostlib}.def"
    VERBATIM)
  list(APPEND module_implibs ${implib})
endforeach()
add_custom_target(zavik_host_import_libs DEPENDS ${module_implibs})

add_dependencies(Zavik_sf zavik_host_import_libs)
target_sources(Zavik_sf PRIVATE Zavik_sf.def)
target_link_libraries(Zavik_sf PRIVATE ${module_implibs})
math(EXPR pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
set_target_properties(Zavik_sf PROPERTIES SUFFIX ".mexw${pointer_bits}")
