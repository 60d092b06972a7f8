// A standard stream the program was started without (`2>&-`) is opened on the
// null device before anything else is opened: otherwise the next file or pipe
// opened takes its number, and whatever is written to that stream (a module's
// output, an error line) lands in it.
#pragma once

void occupyClosedStandardStreams();
