/*
 * Thin wrappers over glibc's malloc_trim and mallopt, holding no state.
 */
#include "platform/uFreedMemory.h"

#include <malloc.h>

void ReturnFreedMemory() { malloc_trim(0); }

void KeepFewAllocationArenas() { mallopt(M_ARENA_MAX, 2); }
