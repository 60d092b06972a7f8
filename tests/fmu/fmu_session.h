// One FMU instance behind a version-neutral face (importer/fmu_session.h),
// for the tests, with libzip's unpacking (fmu_importer.h).
#pragma once

#include "fmu_importer.h"
#include "importer/fmu_session.h"
