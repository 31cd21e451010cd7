/*
 * Peeks at the next key and translates it with more_waiting false, so shifted variants are
 * recognised.
 */
#include "runtime/screen/key_peek.h"

#include "runtime/screen/key_codes.h"

namespace kestrel::screen {

int32_t WAITINGKEY(ScreenEngine& e) {
  const platform::WaitingKey next = e.machine().platform.keyboard.peek();
  return next.waiting ? translate_key(next.key, next.shift, false) : 0;
}

}  // namespace kestrel::screen
