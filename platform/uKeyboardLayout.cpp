/*
 * Looks an X key code up in a keymap built from fixed rule names and reduces its symbol to one
 * ASCII character, or 0.
 */
#include "platform/uKeyboardLayout.h"

#include <memory>
#include <xkbcommon/xkbcommon.h>

namespace {

struct TXkbContextUnref {
  void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
struct TXkbKeymapUnref {
  void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
using TXkbContext = std::unique_ptr<xkb_context, TXkbContextUnref>;
using TXkbKeymap = std::unique_ptr<xkb_keymap, TXkbKeymapUnref>;

class TUsLayout {
public:
  // The flag keeps XKB_DEFAULT_OPTIONS in the environment from filling in the options left null
  // below.
  TUsLayout() : FContext(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES)) {
    if (!FContext)
      return;
    xkb_rule_names names{};
    names.rules = "evdev";
    names.model = "pc105";
    names.layout = "us";
    FKeymap.reset(xkb_keymap_new_from_names(FContext.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
  }

  char Character(uint32_t keycode) const {
    if (!FKeymap)
      return 0;
    const xkb_keysym_t *symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(FKeymap.get(), keycode, 0, 0, &symbols);
    if (count != 1)
      return 0;
    const uint32_t character = xkb_keysym_to_utf32(symbols[0]);
    // Both bounds are exclusive: 'a' (0x61) passes, while space (0x20), Return (0x0d) and Delete
    // (0x7f) give 0.
    return character > 0x20 && character < 0x7f ? static_cast<char>(character) : 0;
  }

private:
  TXkbContext FContext;
  // Null when the context or the keymap could not be made; Character then gives 0 for every key.
  TXkbKeymap FKeymap;
};

} // namespace

char UsLayoutCharacter(uint32_t keycode) {
  // A failed compilation is kept too, and not tried again.
  static const TUsLayout layout; // compiled on the first key named by its place
  return layout.Character(keycode);
}
