// Linked into an FMU binary that carries the C++ runtime inside it. That
// runtime takes its exception emergency pool (some 72 KiB) from the heap when
// the binary is loaded and would never give it back, so an importer that
// loads and frees the FMU for every run would grow by the pool each time.
// The runtime's own release call hands it back when the binary is unloaded,
// after the binary's static destructors have run: nothing of the binary
// throws after that. (Never linked where the runtime is shared with the
// importer, whose pool it would be.)
namespace __gnu_cxx {
void __freeres();
} // namespace __gnu_cxx

namespace {

[[gnu::destructor]] void releaseRuntimeAtUnload() {
    __gnu_cxx::__freeres();
}

} // namespace
