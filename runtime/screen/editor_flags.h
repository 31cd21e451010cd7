// The editing flags: the high byte of a field item's 16-bit flags (the low
// byte holds the colour and text flags of screen_layout.h). One bit means
// different things to different editors; the names say what each editor
// reads from it.
//
//   FLAG    Entry (text)        Entry (pictured)   TextBox       Menu            Point
//   0x0100  required: blank     required: zero     required      wrap; Down on   wrap at the
//           refused             refused                          the last item   edges
//                                                                chooses
//   0x0200  upper case          -                  upper case    -               -
//   0x0400  left-justify        -                  word wrap     -               -
//   0x0800  Num Lock on         same               same          -               -
//   0x1000  auto-advance        complete when      leave past    choose on its   -
//                               full               the end       letter
//   0x2000  overwrite mode      same               same          -               -
//   0x4000  insert mode         same               same          -               -
#pragma once

#include <cstdint>

namespace kestrel::screen {

constexpr uint16_t kEditRequired = 0x0100;
constexpr uint16_t kEditWrap = 0x0100;  // Menu, Point
constexpr uint16_t kEditUpper = 0x0200;
constexpr uint16_t kEditLeftJustify = 0x0400;
constexpr uint16_t kEditWordWrap = 0x0400;  // TextBox
constexpr uint16_t kEditNumLock = 0x0800;
constexpr uint16_t kEditAutoAdvance = 0x1000;
constexpr uint16_t kEditHotChoose = 0x1000;  // Menu
constexpr uint16_t kEditOverwrite = 0x2000;
constexpr uint16_t kEditInsert = 0x4000;

}  // namespace kestrel::screen
