/*
 * Starts GLib threads that are never joined; a failed start comes back as false, so Run can undo
 * its count.
 */
#include "media/gst/uGstDetachedWork.h"
#include "media/gst/uGstHandles.h"

#include <glib.h>

bool TGstDetachedWork::StartThread(const char *name, void *(*main)(void *), void *data) {
  GError *raw = nullptr;
  GThread *thread = g_thread_try_new(name, main, data, &raw);
  const TGError error(raw);
  if (!thread)
    return false;
  g_thread_unref(thread); // detached: it ends on its own
  return true;
}
