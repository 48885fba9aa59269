#include "platform/uFreedMemory.h"

#include <malloc.h>

void ReturnFreedMemory() { malloc_trim(0); }
