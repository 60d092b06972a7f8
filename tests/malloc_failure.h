// Makes the process's n-th next malloc call (counted from 1) return null.
// Only calls from objects linked into the test binary are counted.
#pragma once

void failMallocCall(int n);
void stopFailingMalloc();
