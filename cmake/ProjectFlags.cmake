# Flags every target of the project shares.
add_library(zavik_flags INTERFACE)
target_compile_options(zavik_flags INTERFACE
  -Wall -Wextra -Wpedantic
  # The model's arithmetic is one IEEE operation at a time: no fused
  # multiply-add, no fast-math reassociation.
  -ffp-contract=off -fno-fast-math
  # Each function and object in a section of its own, so that a binary linked
  # with --gc-sections (the FMU binaries, the released programs) keeps only
  # what it reaches.
  -ffunction-sections -fdata-sections)
# {fmt} never formats by the locale here (no "L" specifier), so it leaves
# std::locale out: a binary that formats with it carries none of the C++
# runtime's locale machinery (about 350 KB in an FMU binary).
target_compile_definitions(zavik_flags INTERFACE FMT_STATIC_THOUSANDS_SEPARATOR=',')
