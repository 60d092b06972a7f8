# The Windows module, Zavik_sf.mexw32 or Zavik_sf.mexw64 by the target's
# pointer size: a DLL whose export table holds mexFunction alone (a definition
# file naming the module's own file, made by zavik_loadable_module) and whose
# host calls are imported from libmx.dll and libmex.dll through import
# libraries made from the module's own lists of those calls (libmx.def,
# libmex.def), not from any host's build.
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

# What a Windows module of the block links for its host calls: the import
# libraries above (the test module that wraps the real one links them too).
add_library(zavik_host_imports INTERFACE)
target_link_libraries(zavik_host_imports INTERFACE ${module_implibs})
add_dependencies(zavik_host_imports zavik_host_import_libs)

target_link_libraries(Zavik_sf PRIVATE zavik_host_imports)
math(EXPR pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
zavik_loadable_module(Zavik_sf SUFFIX .mexw${pointer_bits} EXPORTS mexFunction)
