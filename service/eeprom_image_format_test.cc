// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_image_format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/eeprom_images.h"
#include "tests/support/text.h"

namespace {

// Checks the text form of an EEPROM image: how it is written, how it is parsed back, and how an
// oversized file is refused. Formatter and parser are tested against each other through one shared
// pattern image, whose bytes 2 and 3 are fixed so that a one-digit and a two-digit field stand at
// known places. Two tables drive the parser, one with texts and the values they yield, the other
// with texts and the position and wording of the refusal.
EepromImage pattern_image() {
  EepromImage image = patterned_image(7, 3);
  image[2] = 0x05;
  image[3] = 0xA5;
  return image;
}

TEST(EepromImageFormat, LayoutIsByteExact) {
  const std::string text = eeprom_image_format(pattern_image());
  // One leading line end, 56 rows of 48 characters and 55 line ends between the rows: 1 + 2688 +
  // 55 = 2744.
  ASSERT_EQ(text.size(), 2744u);
  EXPECT_EQ(text.size(), IMAGE_TEXT_SIZE);
  EXPECT_EQ(text.front(), '\n');  // the first line is empty
  EXPECT_NE(text.back(), '\n');   // no line end after the last field
  EXPECT_EQ(text.substr(0, 13), "\n  0 ff  5 a5");
  size_t rows = 0;
  // Starts behind the leading line end, which would otherwise count as a row of length 0.
  size_t start = 1;
  // With <= rather than <, a stray line end after the last row would show up as a 57th, empty row.
  // The real last row sets start to size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    EXPECT_EQ(end - start, 48u) << "row " << rows;
    // Each field is three characters, a blank and a number padded to two places, so offsets 0, 3,
    // 6 and so on within a row must be blanks.
    for (size_t field = start; field < end; field += 3) EXPECT_EQ(text[field], ' ');
    ++rows;
    start = end + 1;
  }
  EXPECT_EQ(rows, 56u);
}

TEST(EepromImageFormat, RoundTripsThroughBothSeparatorSets) {
  const EepromImage image = pattern_image();
  const std::string text = eeprom_image_format(image);
  for (auto separators : {ImageSeparators::load, ImageSeparators::verify}) {
    // The format has to survive the conversion to DOS line ends as well, with either separator
    // set.
    for (const std::string& file : {text, dos_text(text)}) {
      const ImageParse parse = eeprom_image_parse(file, separators);
      ASSERT_TRUE(parse.ok) << parse.error;
      ASSERT_EQ(parse.count, EEPROM_SIZE);
      for (int a = 0; a < EEPROM_SIZE; ++a) EXPECT_EQ(parse.values[a], image[a]) << a;
    }
  }
  // Each of the 56 line ends gains a carriage return: 2744 + 56 = 2800.
  EXPECT_EQ(dos_text(text).size(), 2800u);
}

// The size of values doubles as the number count the parser must report, so an empty list stands
// for a text without numbers.
struct AcceptedCase {
  const char* name;
  std::string text;
  ImageSeparators separators;
  std::vector<uint16_t> values;
};

TEST(EepromImageParse, AcceptsWhatTheLoadAccepts) {
  // Leading zeros show that a number is limited by its value and not by its digits: 00000001 has
  // eight digits and is still 1.
  const AcceptedCase cases[] = {
      {"capitals and small letters",
       "Ab aB FF ff",
       ImageSeparators::load,
       {0xAB, 0xAB, 0xFF, 0xFF}},
      {"leading zeros", "000a 0ff 00000001", ImageSeparators::load, {0x0A, 0xFF, 0x01}},
      {"one per line", "1\n2\r\n3\n", ImageSeparators::load, {1, 2, 3}},
      {"single commas", "1,2,3,\n4", ImageSeparators::load, {1, 2, 3, 4}},
      {"comma then blanks", "1, 2,  3", ImageSeparators::load, {1, 2, 3}},
      {"above ff kept whole", "1ff ffff", ImageSeparators::verify, {0x1FF, 0xFFFF}},
      {"tabs", "\t1\t2", ImageSeparators::verify, {1, 2}},
      {"Ctrl-Z ends a DOS file", "1 2\r\n\x1a garbage", ImageSeparators::load, {1, 2}},
      {"empty file", "", ImageSeparators::load, {}},
  };
  for (const auto& c : cases) {
    const ImageParse parse = eeprom_image_parse(c.text, c.separators);
    ASSERT_TRUE(parse.ok) << c.name << ": " << parse.error;
    // Must be an ASSERT: the loop below compares only as many values as the case lists, so surplus
    // numbers would otherwise go unnoticed.
    ASSERT_EQ(parse.count, static_cast<int>(c.values.size())) << c.name;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(parse.values[i], c.values[i]) << c.name;
  }
}

// Line and column count from 1 and point at the first character that cannot be accepted, not at
// the start of the number before it: in " a5 1g 3" that is the g, column 6.
struct RefusedCase {
  const char* name;
  std::string text;
  ImageSeparators separators;
  int line;
  int column;
  const char* says;
};

TEST(EepromImageParse, RefusesTextWhereANumberIsDue) {
  // In "1,,2" the first comma is a valid separator, so the refusal falls on the second one, in
  // column 3.
  const RefusedCase cases[] = {
      {"a word", "\n 12 34\n zz 56", ImageSeparators::load, 3, 2, "\"zz\" is not a hexadecimal"},
      {"a sign", "1 -2", ImageSeparators::load, 1, 3, "\"-2\" is not"},
      {"commas in a verify", "1,2", ImageSeparators::verify, 1, 2, "\",2\" is not"},
      {"two commas", "1,,2", ImageSeparators::load, 1, 3, "\",2\" is not"},
      {"letter glued to a number", " a5 1g 3", ImageSeparators::load, 1, 6,
       "\"g\" follows a number"},
      {"semicolon", "1;2", ImageSeparators::load, 1, 2, "\";2\" follows"},
      {"over 16 bits", "1 10000", ImageSeparators::load, 1, 3, "\"10000\" is larger than ffff"},
      {"unprintable", "1\r\n\x01", ImageSeparators::load, 2, 1, "\"\\x01\" is not"},
      {"0x prefix", "0x12", ImageSeparators::load, 1, 2, "\"x12\" follows"},
  };
  for (const auto& c : cases) {
    const ImageParse parse = eeprom_image_parse(c.text, c.separators);
    EXPECT_FALSE(parse.ok) << c.name;
    EXPECT_EQ(parse.line, c.line) << c.name;
    EXPECT_EQ(parse.column, c.column) << c.name;
    EXPECT_NE(parse.error.find(c.says), std::string::npos) << c.name << ": " << parse.error;
    // The message has to stay on one line even when the offending character is a control
    // character, since the screens put their own line ends around it.
    EXPECT_EQ(parse.error.find('\n'), std::string::npos) << c.name;
  }
}

// 1 + 49 * 10 + 7 keeps the leading line end, ten whole rows with their line ends, and two fields
// plus a blank of the next: 162 numbers.
TEST(EepromImageParse, ShortAndLongFiles) {
  const std::string full = eeprom_image_format(pattern_image());
  // Cut in the middle of row 10: the numbers before the cut are the image.
  const ImageParse cut = eeprom_image_parse(full.substr(0, 1 + 49 * 10 + 7), ImageSeparators::load);
  ASSERT_TRUE(cut.ok);
  EXPECT_EQ(cut.count, 16 * 10 + 2);
  // Numbers after the 896th, and whatever follows them, are not read.
  const ImageParse extra =
      eeprom_image_parse(full + "\n 1 2 3 not an image any more", ImageSeparators::load);
  ASSERT_TRUE(extra.ok) << extra.error;
  EXPECT_EQ(extra.count, EEPROM_SIZE);
  // The last value must still be the image's own, so the surplus numbers have not displaced it.
  EXPECT_EQ(extra.values[EEPROM_SIZE - 1], pattern_image()[EEPROM_SIZE - 1]);
}

TEST(EepromImageReadText, RefusesAFileFarLargerThanAnImage) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string chunk(4096, ' ');
  // The test is made before each write, so the loop ends only once the file is larger than the
  // limit. Blanks are valid separators, which leaves the size as the reason for the refusal.
  for (size_t written = 0; written <= IMAGE_FILE_LIMIT; written += chunk.size()) {
    std::fwrite(chunk.data(), 1, chunk.size(), file);
  }
  // Reading has to start at the beginning, and a stream needs a repositioning between writing and
  // reading.
  std::rewind(file);
  std::string text, error;
  EXPECT_FALSE(eeprom_image_read_text(file, text, error));
  EXPECT_NE(error.find("not an image file"), std::string::npos);
  std::fclose(file);
}

}  // namespace
