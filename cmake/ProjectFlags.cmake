# Flags every target of the project shares.
add_library(zavik_flags INTERFACE)
target_compile_options(zavik_flags INTERFACE
  -Wall -Wextra -Wpedantic
  # The model's arithmetic is one IEEE operation at a time: no fused
  # multiply-add, no fast-math reassociation.
  -ffp-contract=off -fno-fast-math)
