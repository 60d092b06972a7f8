// Compiled with the tests, never run: the host calls as the module declares them
// (gateway/host_library.h) and as the stand-in library declares them
// (mx/mx_host.h), in one translation unit. Both declare them extern "C", and a
// function with C linkage has one signature: a parameter or result type that
// differs between the two headers (a count that is no longer size_t, a truth
// value that is no longer bool) makes the later declaration conflict with the
// earlier one, and this file, and so the build, fails.
#include "host_library.h"
#include "mx/mx_host.h"
