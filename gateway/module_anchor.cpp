// The loadable module is the core library linked whole; this unit only gives
// the module target a source of its own.
#include "entry.h"
