// A program's start for glibc 2.28 and later (see glibc_baseline.cpp). The
// start file of glibc 2.34 and later calls __libc_start_main@GLIBC_2.34 with
// no initialiser, since that glibc runs the program's constructors itself;
// the version 2.28 has runs only the initialiser it is handed. So the start
// goes to the oldest version with one that runs the constructors, which every
// glibc then calls instead of running them itself. The destructors run from
// the loader's exit on every version.
extern "C" {

using MainFunction = int (*)(int, char**, char**);
using Routine = void (*)();
using Initialiser = void (*)(int, char**, char**);

int zavik_old_libc_start_main(MainFunction main, int argc, char** argv, Initialiser init,
                              Routine fini, Routine loaderFini, void* stackEnd);
__asm__(".symver zavik_old_libc_start_main,__libc_start_main@GLIBC_2.2.5");

// The linker's bounds of the program's constructor arrays, and its .init code.
extern Initialiser __preinit_array_start[] __attribute__((visibility("hidden")));
extern Initialiser __preinit_array_end[] __attribute__((visibility("hidden")));
extern Initialiser __init_array_start[] __attribute__((visibility("hidden")));
extern Initialiser __init_array_end[] __attribute__((visibility("hidden")));
void _init();

static void runConstructors(int argc, char** argv, char** environment) {
    for (Initialiser* f = __preinit_array_start; f != __preinit_array_end; ++f) {
        (*f)(argc, argv, environment);
    }
    _init();
    for (Initialiser* f = __init_array_start; f != __init_array_end; ++f) {
        (*f)(argc, argv, environment);
    }
}

int __wrap___libc_start_main(MainFunction main, int argc, char** argv, Initialiser, Routine fini,
                             Routine loaderFini, void* stackEnd) {
    return zavik_old_libc_start_main(main, argc, argv, runConstructors, fini, loaderFini, stackEnd);
}

} // extern "C"
