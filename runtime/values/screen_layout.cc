/*
 * Computes how many bytes a screen item record takes from its type byte and text flag.
 */
#include "runtime/values/screen_layout.h"

namespace kestrel::values {

using namespace screen_layout;

int screen_item_size(const uint8_t* rec) {
  // Read before the type is known, so even a Repeat or Area record needs its first three bytes
  // readable.
  const bool text = (item_flags(rec) & kItemHasText) != 0;
  switch (item_type(rec)) {
    case ScreenItemType::Repeat: return kRepeatSize;
    case ScreenItemType::Item: return kItemSize + (text ? kTextOffsetSize : 0);
    case ScreenItemType::Constant: return kConstantSize + (text ? kTextOffsetSize : 0);
    case ScreenItemType::Display: return kDisplaySize;
    case ScreenItemType::Entry:
    case ScreenItemType::Pause:
    case ScreenItemType::VarItem: return kFieldSize;
    case ScreenItemType::Menu:
    case ScreenItemType::Point:
    case ScreenItemType::TextBox: return kWideFieldSize;
    case ScreenItemType::Area: return kAreaSize;
  }
  // Reached for a type byte outside the enum, since item_type casts without a check; a walk that
  // adds this size would not advance.
  return 0;
}

}  // namespace kestrel::values
