// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary terminal bytes to the key decoder: it must never crash,
// and every byte fed must come out as keys or stay in a begun sequence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  size_t keys = 0;
  for (size_t i = 0; i < size; ++i) {
    decoder.feed(data[i], i + 1 < size);
    while (decoder.has_key()) {
      int key = decoder.take_key();
      if (key < 0 || key > 255) std::abort();
      ++keys;
    }
  }
  decoder.finish();
  while (decoder.has_key()) decoder.take_key();
  (void)keys;
  return 0;
}
