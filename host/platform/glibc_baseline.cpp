// The released Linux binaries run on glibc 2.28 and later (Debian 10, Ubuntu
// 20.04, RHEL 8). They are built against a newer glibc, whose headers and the
// static C++ runtime built with them reach for symbol versions 2.28 does not
// have. The linker sends each such call here (-Wl,--wrap=NAME, listed in
// cmake/GlibcBaseline.cmake), and each is passed on to the oldest version of
// the same call, which every later glibc still serves:
//   - the math calls and the threads and dynamic-loading calls, which newer
//     releases only re-versioned (the threads and loading calls then live in
//     libpthread.so.0 and libdl.so.2, which the binaries name for 2.28's
//     sake);
//   - stat and its kin, which 2.33 made functions and were before calls of
//     __xstat and its kin with the structure's version;
//   - __libc_single_threaded (2.32), which tells the C++ runtime that no
//     second thread was ever made; here the answer is "maybe", which takes
//     the locked paths a runtime takes where that is not known;
//   - arc4random (2.36), which std::random_device uses, from getrandom (2.25).
// The program's start is in glibc_baseline_start.cpp.
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

// Declares OLD, a call bound to NAME@GLIBC_2.2.5, the version x86_64 began with.
#define ZAVIK_OLDEST(ret, old, name, params)                                                       \
    extern "C" ret old params;                                                                     \
    __asm__(".symver " #old "," #name "@GLIBC_2.2.5")

ZAVIK_OLDEST(double, zavik_old_exp, exp, (double));
ZAVIK_OLDEST(double, zavik_old_log, log, (double));
ZAVIK_OLDEST(double, zavik_old_pow, pow, (double, double));
ZAVIK_OLDEST(int, zavik_old_xstat, __xstat, (int, const char*, struct stat*));
ZAVIK_OLDEST(int, zavik_old_lxstat, __lxstat, (int, const char*, struct stat*));
ZAVIK_OLDEST(int, zavik_old_fxstat, __fxstat, (int, int, struct stat*));
ZAVIK_OLDEST(void*, zavik_old_dlopen, dlopen, (const char*, int));
ZAVIK_OLDEST(void*, zavik_old_dlsym, dlsym, (void*, const char*));
ZAVIK_OLDEST(int, zavik_old_dlclose, dlclose, (void*));
ZAVIK_OLDEST(char*, zavik_old_dlerror, dlerror, ());
ZAVIK_OLDEST(int, zavik_old_pthread_once, pthread_once, (pthread_once_t*, void (*)()));
ZAVIK_OLDEST(int, zavik_old_pthread_key_create, pthread_key_create,
             (pthread_key_t*, void (*)(void*)));
ZAVIK_OLDEST(int, zavik_old_pthread_key_delete, pthread_key_delete, (pthread_key_t));
ZAVIK_OLDEST(void*, zavik_old_pthread_getspecific, pthread_getspecific, (pthread_key_t));
ZAVIK_OLDEST(int, zavik_old_pthread_setspecific, pthread_setspecific, (pthread_key_t, const void*));
ZAVIK_OLDEST(int, zavik_old_pthread_create, pthread_create,
             (pthread_t*, const pthread_attr_t*, void* (*)(void*), void*));
ZAVIK_OLDEST(int, zavik_old_pthread_detach, pthread_detach, (pthread_t));
ZAVIK_OLDEST(int, zavik_old_pthread_join, pthread_join, (pthread_t, void**));
ZAVIK_OLDEST(int, zavik_old_pthread_rwlock_rdlock, pthread_rwlock_rdlock, (pthread_rwlock_t*));
ZAVIK_OLDEST(int, zavik_old_pthread_rwlock_wrlock, pthread_rwlock_wrlock, (pthread_rwlock_t*));
ZAVIK_OLDEST(int, zavik_old_pthread_rwlock_unlock, pthread_rwlock_unlock, (pthread_rwlock_t*));
ZAVIK_OLDEST(int, zavik_old_pthread_getattr_np, pthread_getattr_np, (pthread_t, pthread_attr_t*));
ZAVIK_OLDEST(int, zavik_old_pthread_attr_getstack, pthread_attr_getstack,
             (const pthread_attr_t*, void**, std::size_t*));

namespace {
// The structure version the __xstat calls take on x86_64 (_STAT_VER_LINUX).
constexpr int STAT_VERSION = 1;
} // namespace

extern "C" {

double __wrap_exp(double x) {
    return zavik_old_exp(x);
}
double __wrap_log(double x) {
    return zavik_old_log(x);
}
double __wrap_pow(double x, double y) {
    return zavik_old_pow(x, y);
}

int __wrap_stat(const char* path, struct stat* buffer) {
    return zavik_old_xstat(STAT_VERSION, path, buffer);
}
int __wrap_lstat(const char* path, struct stat* buffer) {
    return zavik_old_lxstat(STAT_VERSION, path, buffer);
}
int __wrap_fstat(int fd, struct stat* buffer) {
    return zavik_old_fxstat(STAT_VERSION, fd, buffer);
}
// On x86_64 the 64-bit structure is the only one.
int __wrap_fstat64(int fd, struct stat* buffer) {
    return zavik_old_fxstat(STAT_VERSION, fd, buffer);
}

void* __wrap_dlopen(const char* file, int mode) {
    return zavik_old_dlopen(file, mode);
}
void* __wrap_dlsym(void* handle, const char* name) {
    return zavik_old_dlsym(handle, name);
}
int __wrap_dlclose(void* handle) {
    return zavik_old_dlclose(handle);
}
char* __wrap_dlerror() {
    return zavik_old_dlerror();
}

int __wrap_pthread_once(pthread_once_t* once, void (*routine)()) {
    return zavik_old_pthread_once(once, routine);
}
int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return zavik_old_pthread_key_create(key, destructor);
}
int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    return zavik_old_pthread_key_create(key, destructor);
}
int __wrap_pthread_key_delete(pthread_key_t key) {
    return zavik_old_pthread_key_delete(key);
}
void* __wrap_pthread_getspecific(pthread_key_t key) {
    return zavik_old_pthread_getspecific(key);
}
int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
    return zavik_old_pthread_setspecific(key, value);
}
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                          void* (*routine)(void*), void* argument) {
    return zavik_old_pthread_create(thread, attributes, routine, argument);
}
int __wrap_pthread_detach(pthread_t thread) {
    return zavik_old_pthread_detach(thread);
}
int __wrap_pthread_join(pthread_t thread, void** result) {
    return zavik_old_pthread_join(thread, result);
}
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    return zavik_old_pthread_rwlock_rdlock(lock);
}
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    return zavik_old_pthread_rwlock_wrlock(lock);
}
int __wrap_pthread_rwlock_unlock(pthread_rwlock_t* lock) {
    return zavik_old_pthread_rwlock_unlock(lock);
}
int __wrap_pthread_getattr_np(pthread_t thread, pthread_attr_t* attributes) {
    return zavik_old_pthread_getattr_np(thread, attributes);
}
int __wrap_pthread_attr_getstack(const pthread_attr_t* attributes, void** low, std::size_t* size) {
    return zavik_old_pthread_attr_getstack(attributes, low, size);
}

char __wrap___libc_single_threaded = 0;

std::uint32_t __wrap_arc4random() {
    std::uint32_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // As arc4random, which never fails: no entropy is no program.
            __builtin_trap();
        }
    }
    return value;
}

} // extern "C"
