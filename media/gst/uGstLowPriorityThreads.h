#pragma once
// A GStreamer task pool whose threads are this pool's alone and run at the
// lowest priority: each task gets a thread of its own, started for it and
// joined when the task ends. (The default pool hands threads on to other
// pipelines, and a lowered priority cannot be raised again.)

#include "media/gst/uGstHandles.h"

// A new pool, owned.
TGstRef<GstTaskPool> MakeLowPriorityTaskPool();

// For a bus's synchronous handler: gives a task that the message announces
// being made to `pool`, so that its thread comes from there.
void MoveNewTaskToPool(GstMessage *message, GstTaskPool *pool);
