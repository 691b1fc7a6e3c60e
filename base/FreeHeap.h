#pragma once

// Gives the heap that is free back to the system, where the C library keeps
// it for later (glibc); elsewhere it does nothing.
void ReleaseFreeHeap();
