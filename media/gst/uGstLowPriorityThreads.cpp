/*
 * Registers a task pool type of its own and moves streaming tasks to it. Once MoveNewTaskToPool
 * has set the pool on a new task, starting that task calls Push, whose thread goes through
 * RunLowered into the task's function; Join then waits for the thread to end.
 */
#include "media/gst/uGstLowPriorityThreads.h"
#include "platform/uThreadPriority.h"

namespace {

struct TTaskCall {
  GstTaskPoolFunction Function;
  gpointer Data;
};

gpointer RunLowered(gpointer data) {
  // Copied so that the heap record is freed before the function, which may run for long.
  const TTaskCall call = *static_cast<TTaskCall *>(data);
  delete static_cast<TTaskCall *>(data);
  LowerCallingThreadPriority();
  call.Function(call.Data);
  return nullptr;
}

gpointer Push(GstTaskPool *, GstTaskPoolFunction function, gpointer data, GError **error) {
  auto *call = new TTaskCall{function, data};
  GThread *thread = g_thread_try_new("pravon-prepare", RunLowered, call, error);
  // No thread started, so RunLowered will not free the record; the caller gets null and the reason
  // in error.
  if (!thread)
    delete call;
  return thread;
}

void Join(GstTaskPool *, gpointer thread) { g_thread_join(static_cast<GThread *>(thread)); }

void ClassInit(gpointer klass, gpointer) {
  auto *pool = GST_TASK_POOL_CLASS(klass);
  // Nothing to prepare or clean up: no thread outlives its task.
  pool->prepare = [](GstTaskPool *, GError **) {};
  pool->cleanup = [](GstTaskPool *) {};
  pool->push = Push;
  pool->join = Join;
}

GType LowPriorityPoolType() {
  // A type name can be registered only once per process; the static makes later calls reuse it.
  static const GType type = g_type_register_static_simple(
      GST_TYPE_TASK_POOL, "PravonLowPriorityTaskPool", sizeof(GstTaskPoolClass), ClassInit,
      sizeof(GstTaskPool), nullptr, GTypeFlags(0));
  return type;
}

} // namespace

TGstRef<GstTaskPool> MakeLowPriorityTaskPool() {
  return SinkFloating(static_cast<GstTaskPool *>(g_object_new(LowPriorityPoolType(), nullptr)));
}

void MoveNewTaskToPool(GstMessage *message, GstTaskPool *pool) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
    return;
  GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
  GstElement *owner = nullptr;
  gst_message_parse_stream_status(message, &type, &owner);
  const GValue *object = gst_message_get_stream_status_object(message);
  // At CREATE the task has no thread yet; a pool set later would not change the one it runs on.
  if (type == GST_STREAM_STATUS_TYPE_CREATE && object && G_VALUE_HOLDS(object, GST_TYPE_TASK))
    gst_task_set_pool(GST_TASK(g_value_get_object(object)), pool);
}
