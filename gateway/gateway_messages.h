// The errors the gateway ends a command-line call with, and reports for a
// method call it cannot run. Written once here for the entry, the dispatch and
// the check battery, which expects them of this block.
#pragma once

// Who the command-line messages are about; %s is the block's name.
inline constexpr char MSG_IDENTITY[] = "MEX level2 S-function \"%s\"";
// %s is the identity.
inline constexpr char MSG_TOO_FEW_RHS[] = "%s must be called with at least 4 right hand arguments";
inline constexpr char MSG_TOO_MANY_LHS[] = "%s called with too many left hand arguments";
inline constexpr char MSG_FLAG_NOT_INTEGER[] =
    "The 4th right hand argument, FLAG, passed to %s must be an integer";
inline constexpr char MSG_INVALID_FLAG_PASSED[] = "Invalid flag passed to %s";
// The block's name, then the name the record was given.
inline constexpr char MSG_NAME_MISMATCH[] =
    "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME %s\", whereas name "
    "of the S-function MEX file is \"%s\". The source needs to be updated";

// A method flag with no method behind it.
inline constexpr char MSG_INVALID_FLAG[] = "Invalid flag encountered in simulink.c";
// A flag whose slot is empty: this prefix, then the method's name. A macro, so
// that each method's text is one constant string.
#define MSG_UNEXPECTED_CALL_TO(method) "Unexpected call to " method
inline constexpr char MSG_UNEXPECTED_CALL[] = MSG_UNEXPECTED_CALL_TO("");
