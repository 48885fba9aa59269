/*
 * Makes GStreamer elements, tries out their devices and tells elements apart by the factory behind
 * them. Both bin searches share one loop and differ only in the iterator they give it.
 */
#include "media/gst/uGstElements.h"
#include "media/gst/uGstError.h"


TGstElement MakeElement(const char *factory, const char *name) {
  GstElement *element = gst_element_factory_make(factory, name);
  if (!element) {
    TGChars text(gst_error_get_message(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN));
    throw EDirectShowException(std::string(text.get()) + " (" + factory + ")",
                               media_code::MissingPlugin);
  }
  return SinkFloating(element);
}

bool ReachesReady(GstElement *element) {
  if (gst_element_set_state(element, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE)
    return true;
  // A failed change may leave the element part of the way up, and it must be in NULL before its
  // last reference goes.
  gst_element_set_state(element, GST_STATE_NULL);
  return false;
}

std::string_view FactoryNameOf(GstElement *element) {
  GstElementFactory *factory = gst_element_get_factory(element);
  // The view borrows the factory's own name, so it holds only as long as the factory does.
  return factory ? GST_OBJECT_NAME(factory) : "";
}

namespace {
bool AnyMadeBy(GstIterator *elements, const char *factory) {
  bool found = false;
  GValue item = G_VALUE_INIT;
  while (!found && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto *element = GST_ELEMENT(g_value_get_object(&item));
    found = FactoryNameOf(element) == factory;
    // Drops the reference to this element but keeps the value's type, so the next round can fill
    // it again.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  return found;
}
} // namespace

bool HasChildFrom(GstElement *bin, const char *factory) {
  if (!GST_IS_BIN(bin))
    return false;
  TGstIterator children(gst_bin_iterate_elements(GST_BIN(bin)));
  return AnyMadeBy(children.get(), factory);
}

bool HasDescendantFrom(GstElement *bin, const char *factory) {
  if (!GST_IS_BIN(bin))
    return false;
  TGstIterator descendants(gst_bin_iterate_recurse(GST_BIN(bin)));
  return AnyMadeBy(descendants.get(), factory);
}

bool IsVideoDecoder(GstElement *element) {
  GstElementFactory *factory = gst_element_get_factory(element);
  const char *klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
  // The class is a path such as "Codec/Decoder/Video", so each word is sought on its own, in
  // either order; "Codec/Decoder/Audio" fails the second test.
  return klass && std::string_view(klass).find("Decoder") != std::string_view::npos &&
         std::string_view(klass).find("Video") != std::string_view::npos;
}
