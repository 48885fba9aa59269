#pragma once
// Gives the memory that the C library holds free back to the system.

// After a burst of large, short-lived allocations on threads of their own (a
// decoder's pictures), the C library keeps the freed pages in its per-thread
// arenas, and they stay in the process's resident memory for good.
void ReturnFreedMemory();
