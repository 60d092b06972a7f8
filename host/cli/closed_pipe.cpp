#include "closed_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "commands.h"

bool isClosedPipe(int error) {
    return error == EPIPE;
}

void endAsClosedPipe() {
    // What is still buffered has nowhere to go; the error stream has said all.
    std::fflush(stderr);
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#endif
    std::_Exit(EXIT_CLOSED_PIPE);
}
