#pragma once
// The scheduling priority of single threads.

// Gives the calling thread (and the threads it starts afterwards) the lowest
// priority: it runs only when the other threads leave a core free. There is
// no way back for an ordinary user; use it on threads of one's own only.
void LowerCallingThreadPriority();
