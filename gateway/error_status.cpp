/*
 * Records an error on the root record, whichever record is passed, after clearing one run flag
 * there.
 */
#include "simstruct.h"

void setErrorStatus(simstruct* S, const char* message) {
    simstruct* root = S->root;
    root->runInfo->flags &= ~RUN_FLAG_BIT_12;
    root->errorStatus = message;
}
