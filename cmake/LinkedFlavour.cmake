# zavik_linked_flavour(<library>)
#
# Adds <library>_linked, the flavour of a host folder's library that is linked into a
# loadable binary carrying the host inside it (the FMU binaries): a static
# library of the same sources as <library>, built in the same folder (so the
# folder's source properties apply to both), compiled position-independent
# with hidden visibility, inline functions too, so that it exports nothing of
# its own. Call it once <library> names all its sources; the folder then gives
# the flavour its include folders and the linked flavours of the folders below.
function(zavik_linked_flavour library)
  get_target_property(sources ${library} SOURCES)
  add_library(${library}_linked STATIC ${sources})
  set_target_properties(${library}_linked PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()
