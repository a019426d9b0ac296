// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds bytes as they come from a pipe: more follows while bytes are left.
std::vector<int> decode(const std::string& bytes) {
  KeyDecoder decoder;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps bytes such as 0xE0 positive, as the decoder's ranges and the expected keys
    // need. The last byte is fed with nothing following, so an ESC there comes out at once.
    decoder.feed(static_cast<unsigned char>(bytes[i]), i + 1 < bytes.size());
  }
  // Types out a sequence the input left unfinished, such as ESC [ 2; without this its bytes would
  // stay in the decoder and be missing from the result.
  decoder.finish();
  std::vector<int> keys;
  while (decoder.has_key()) keys.push_back(decoder.take_key());
  return keys;
}

// The expected pairs hold the bare scan code: inside the decoder it carries the SECOND_CODE bit,
// which take_key strips.
TEST(KeyDecoder, TerminalKeysBecomeTheIbmPcsTwoCodes) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"\x1b[A", {0, 0x48}},
      {"\x1b[B", {0, 0x50}},
      {"\x1b[C", {0, 0x4D}},
      {"\x1b[D", {0, 0x4B}},
      {"\x1bOA", {0, 0x48}},
      {"\x1bOB", {0, 0x50}},
      {"\x1bOC", {0, 0x4D}},
      {"\x1bOD", {0, 0x4B}},
      {"\x1b[H", {0, 0x47}},
      {"\x1b[F", {0, 0x4F}},
      {"\x1b[1~", {0, 0x47}},
      {"\x1b[4~", {0, 0x4F}},
      {"\x1b[2~", {0, 0x52}},
      {"\x1b[3~", {0, 0x53}},
      {"\x1b[5~", {0, 0x49}},
      {"\x1b[6~", {0, 0x51}},
      {"\x1bOP", {0, 0x3B}},
      {"\x1bOS", {0, 0x3E}},
      {"\x1b[11~", {0, 0x3B}},
      {"\x1b[[A", {0, 0x3B}},
      {"\x1b[[E", {0, 0x3F}},
      {"\x1b[15~", {0, 0x3F}},
      {"\x1b[20~", {0, 0x43}},
      {"\x1b[21~", {0, 0x44}},
      {"\x1b[23~", {0, 0x85}},
      {"\x1b[24~", {0, 0x86}},
      // The application keypad gives plain characters.
      {"\x1bOM", {0x0D}},
      {"\x1bOq", {'1'}},
      {"\x1bOk", {'+'}},
  };
  for (const auto& c : cases) {
    // Skips the ESC byte, so that a failure message does not send a live escape sequence to the
    // terminal.
    EXPECT_EQ(decode(c.bytes), c.keys) << "ESC" << (c.bytes + 1);
  }
}

TEST(KeyDecoder, OtherBytesPassAsTyped) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  };
  // The string with zero bytes is given its length, since a plain literal would end at the first
  // zero. "[A" without an ESC before it is two ordinary keys.
  const Case cases[] = {
      {"aZ\r\n", {'a', 'Z', '\r', '\n'}},
      {"\x7f", {0x08}},  // Backspace
      {"\x08", {0x08}},
      {std::string("\x00\x01\x04", 3), {0, 1, 4}},
      {"\xe0\xff", {0xE0, 0xFF}},
      {"[A", {'[', 'A'}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys);
}

TEST(KeyDecoder, EscapeAloneOrBeforeAnOrdinaryKeyIsAKey) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  };
  // In ESC ESC [ A the second ESC types the first and stays held in its place, so [ A completes a
  // cursor key. With ESC ESC alone nothing follows the second, and finish types it too.
  const Case cases[] = {
      {"\x1b", {0x1B}},
      {"\x1bq", {0x1B, 'q'}},  // Alt-q
      {"\x1b\r", {0x1B, '\r'}},
      {"\x1b\x7f", {0x1B, 0x08}},
      {"\x1b\x1b", {0x1B, 0x1B}},
      {"\x1b\x1b[A", {0x1B, 0, 0x48}},  // ESC, then a cursor key
      {"\x1b\x1b\x1b", {0x1B, 0x1B, 0x1B}},
      {"\x1b[", {0x1B, '['}},  // cut short: as typed
      {"\x1bO", {0x1B, 'O'}},
      {"\x1b[2", {0x1B, '[', '2'}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.bytes.size() << " bytes";
}

TEST(KeyDecoder, LoneEscapeIsToldByWhetherMoreFollows) {
  KeyDecoder decoder;
  decoder.feed(0x1B, false);
  // Asserted rather than expected, because take_key reads the front of the queue without checking
  // that there is one.
  ASSERT_TRUE(decoder.has_key());
  EXPECT_EQ(decoder.take_key(), 0x1B);
  // The ESC has already gone out as a key and no sequence is open, so these bytes are plain
  // characters.
  decoder.feed('[', false);
  decoder.feed('A', false);
  EXPECT_EQ(decoder.take_key(), '[');
  EXPECT_EQ(decoder.take_key(), 'A');

  decoder.feed(0x1B, true);
  EXPECT_TRUE(decoder.in_sequence());
  EXPECT_FALSE(decoder.has_key());
  decoder.feed('[', true);
  // The false flag does not matter here: once a sequence is open, an ordinary byte is judged by
  // its value alone, and B is a final byte.
  decoder.feed('B', false);
  EXPECT_FALSE(decoder.in_sequence());
  EXPECT_EQ(decoder.take_key(), 0);
  EXPECT_EQ(decoder.take_key(), 0x50);
}

// Each of these reaches its final byte, finds no match in the table and is cleared without adding
// a key.
TEST(KeyDecoder, UnknownSequencesAreDropped) {
  // Modified cursor keys, a focus report, an overlong sequence: none may act
  // as the letters they end in.
  for (const char* bytes : {"\x1b[1;5A", "\x1b[I", "\x1b[99~", "\x1b[1;2;3;4;5;6H", "\x1bOZ"}) {
    EXPECT_EQ(decode(bytes), std::vector<int>{}) << "ESC" << (bytes + 1);
  }
  // A ends the dropped sequence, so x after it is typed as usual.
  EXPECT_EQ(decode("\x1b[1;5Ax"), std::vector<int>{'x'});
  // A control code breaks a sequence off: what came before is typed.
  EXPECT_EQ(decode("\x1b[1\r"), (std::vector<int>{0x1B, '[', '1', '\r'}));
  // The second ESC is below 0x20, so ESC [ is typed and the same byte is fed again, now opening a
  // cursor key.
  EXPECT_EQ(decode("\x1b[\x1b[A"), (std::vector<int>{0x1B, '[', 0, 0x48}));
}

TEST(KeyDecoder, ClearForgetsKeysAndBegunSequences) {
  KeyDecoder decoder;
  // Leaves one decoded key waiting and one ESC held, so that clear has both queues to empty.
  decoder.feed('a', false);
  decoder.feed(0x1B, true);
  decoder.clear();
  EXPECT_FALSE(decoder.has_key());
  EXPECT_FALSE(decoder.in_sequence());
}

}  // namespace
