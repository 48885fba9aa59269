#pragma once
// How the C library's allocator holds on to freed memory, and giving it back.

// After a burst of large, short-lived allocations on threads of their own (a
// decoder's pictures), the C library keeps the freed pages in its per-thread
// arenas, and they stay in the process's resident memory for good. It holds
// the allocator's locks while it walks the arenas (milliseconds): call it off
// the user-interface thread.
void ReturnFreedMemory();

// Every file brings new streaming and decoding threads, and the C library
// spreads them over up to eight allocation arenas per core; each arena keeps
// its own fragments of the files before, so resident memory grew by about
// 15 kB per file stepped to, for good. Two arenas keep that flat (and the
// peak a few megabytes lower); the threads that share them allocate little
// per picture, as pictures come from buffer pools. Called first in main,
// before any thread exists.
void KeepFewAllocationArenas();
