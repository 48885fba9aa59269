#pragma once
// Owners for GStreamer and GLib handles: every reference the media layer takes is
// given back when its owner goes, also when an exception leaves the scope.

#include <gst/gst.h>
#include <memory>

namespace gst_handles {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object)
      gst_object_unref(object);
  }
};
struct MessageUnref {
  void operator()(GstMessage *message) const {
    if (message)
      gst_message_unref(message);
  }
};
struct CapsUnref {
  void operator()(GstCaps *caps) const {
    if (caps)
      gst_caps_unref(caps);
  }
};
struct QueryUnref {
  void operator()(GstQuery *query) const {
    if (query)
      gst_query_unref(query);
  }
};
struct ErrorFree {
  void operator()(GError *error) const {
    if (error)
      g_error_free(error);
  }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct StructureFree {
  void operator()(GstStructure *structure) const {
    if (structure)
      gst_structure_free(structure);
  }
};
struct SampleUnref {
  void operator()(GstSample *sample) const {
    if (sample)
      gst_sample_unref(sample);
  }
};
struct IteratorFree {
  void operator()(GstIterator *iterator) const {
    if (iterator)
      gst_iterator_free(iterator);
  }
};

} // namespace gst_handles

// One reference to a GStreamer object (element, bin, pad, bus...).
template <typename T> using TGstRef = std::unique_ptr<T, gst_handles::ObjectUnref>;
using TGstElement = TGstRef<GstElement>;
using TGstBus = TGstRef<GstBus>;
using TGstPad = TGstRef<GstPad>;

using TGstMessage = std::unique_ptr<GstMessage, gst_handles::MessageUnref>;
using TGstCaps = std::unique_ptr<GstCaps, gst_handles::CapsUnref>;
using TGstQuery = std::unique_ptr<GstQuery, gst_handles::QueryUnref>;
using TGError = std::unique_ptr<GError, gst_handles::ErrorFree>;
using TGChars = std::unique_ptr<gchar, gst_handles::GFree>;
using TGstIterator = std::unique_ptr<GstIterator, gst_handles::IteratorFree>;
using TGstStructure = std::unique_ptr<GstStructure, gst_handles::StructureFree>;
using TGstSample = std::unique_ptr<GstSample, gst_handles::SampleUnref>;

// Takes a floating reference (a new element) as a full one, so that adding the
// element to a bin later leaves this owner with a reference of its own.
template <typename T> TGstRef<T> SinkFloating(T *object) {
  if (object)
    gst_object_ref_sink(object);
  return TGstRef<T>(object);
}
