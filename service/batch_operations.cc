/*
 * Runs the batch operations on the monitor's EEPROM, its EDID block and image files, and turns
 * each result into an exit status with a message saying how far it got. Most reads go through
 * read_bytes, which clears the link's shared failure record, reads until a failure or a signal,
 * and returns a count; a short count goes to stopped, which picks the status. That record must be
 * cleared before a pass and examined before the next one clears it. Address sets collect what was
 * written or differs, so that messages can name exact ranges. Load and verify check the image file
 * before they touch the EEPROM.
 */
#include "service/batch_operations.h"

#include <bitset>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "link/eeprom.h"
#include "link/link.h"
#include "platform/console.h"
#include "platform/file_replacement.h"
#include "platform/text_files.h"
#include "service/eeprom_checked.h"
#include "service/eeprom_image.h"
#include "service/eeprom_image_format.h"
#include "service/give_up_report.h"
#include "service/information.h"
#include "shell/data_files.h"

namespace {

using AddressSet = std::bitset<EEPROM_SIZE>;
using EdidBlock = std::array<uint8_t, EDID_BLOCK_SIZE>;

// Enough runs for any message a script or a technician reads whole.
constexpr int MESSAGE_RUNS = 8;

// Three digits cover the whole EEPROM, whose last address is 37f; a0 comes out as 0a0, the same
// form the fixed messages use.
std::string hex3(unsigned address) {
  char text[8];
  std::snprintf(text, sizeof text, "%03x", address);
  return text;
}

std::string runs(const AddressSet& addresses) { return address_runs(addresses, MESSAGE_RUNS); }

// The end is exclusive and clipped to the EEPROM: range(5, 8) holds 5, 6 and 7. When first is not
// below end the set is empty, which load_account relies on when the very last byte was the one
// given up.
AddressSet range(unsigned first, unsigned end) {
  AddressSet set;
  for (unsigned a = first; a < end && a < EEPROM_SIZE; ++a) set.set(a);
  return set;
}

std::string count_of(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Why a pass over the EEPROM stopped at address: a signal, or the link.
BatchOutcome stopped(const BatchContext& context, const char* doing, unsigned address,
                     const std::string& consequence) {
  // Callers know only that a pass fell short, so the cause is found here. A pending signal takes
  // precedence over the link, and its status follows the shell convention: signal 2 gives 130.
  if (const int signal = console_pending_signal()) {
    return {128 + signal, "stopped by signal " + std::to_string(signal) + " at " + hex3(address) +
                              "; " + consequence};
  }
  return {BATCH_LINK_FAILURE, std::string("link failure ") + doing + " " + hex3(address) + " " +
                                  link_give_up_reason(context.attempts_per_call()) + "; " +
                                  consequence};
}

// Reads bytes first .. first + count - 1 into `into`, under a progress bar
// with that label unless it is null (a few bytes need none). Stops at the
// first byte the link gives up on, or at a signal; returns how many were read.
// One EEPROM byte; false when the link gave up on it or, with --checked, when
// no two readings agreed. The caller has reset the failure record.
bool read_byte(const BatchContext& context, uint16_t address, uint8_t& value) {
  // When no two readings agree, value is left untouched, so the caller must not use it after a
  // false return.
  if (context.request.checked) {
    const std::optional<uint8_t> agreed = eeprom_read_checked(address);
    if (agreed) value = *agreed;
    return agreed.has_value();
  }
  const uint16_t read = eeprom_read(address, 0xFF);
  // Success is judged by the failure record, not by the number returned. A leftover entry for this
  // address would make a good reading count as failed, hence the need for a reset beforehand.
  if (eeprom_failures().reads.test(address)) return false;
  value = static_cast<uint8_t>(read);
  return true;
}

// The count returned doubles as a position: with n returned, into[0] to into[n - 1] are valid and
// first + n is the address where the pass stopped. Callers build their messages from that.
int read_bytes(const BatchContext& context, const char* label, uint16_t first, int count,
               uint8_t* into) {
  // This clears the record of writes as well, so a caller that has just written must look at its
  // write failures before reading back.
  eeprom_failures_reset();
  std::optional<BatchProgress> progress;
  if (label) progress.emplace(label, count);
  for (int i = 0; i < count; ++i) {
    // The signal is looked at between bytes, so a byte already under way is finished first.
    if (console_pending_signal()) return i;
    if (!read_byte(context, static_cast<uint16_t>(first + i), into[i])) return i;
    if (progress) progress->update(i + 1);
  }
  return count;
}

// A whole image file, refused with the reason when it cannot be read, is
// not an image or holds fewer than 896 numbers: a script that loads part
// of a monitor has been handed the wrong file.
bool read_image_file(const std::string& name, ImageSeparators separators, ImageParse& parse,
                     std::string& error) {
  std::FILE* file = regular_file_open(name, IMAGE_FILE_LIMIT, error);
  if (!file) return false;
  std::string text;
  const bool read = eeprom_image_read_text(file, text, error);
  // Closed before the result is examined, so that the failure path and the normal path both
  // release the file.
  std::fclose(file);
  if (!read) {
    error = name + ": " + error;
    return false;
  }
  parse = eeprom_image_parse(text, separators);
  if (!parse.ok) {
    error = name + ": " + parse.error;
    return false;
  }
  // A file can parse without error and still be short. The check also guarantees that the loops
  // over values up to EEPROM_SIZE see only numbers the file supplied.
  if (parse.count < EEPROM_SIZE) {
    error = name + " holds only " + std::to_string(parse.count) + " of 896 bytes";
    return false;
  }
  return true;
}

// What became of the addresses of a load that stopped at `at`; with
// at_unknown its write was given up, so it may or may not have been applied.
std::string load_account(const AddressSet& written, unsigned at, bool at_unknown) {
  // With the write at 010 given up, the text names 000 to 00f as written, 010 as unknown and 011
  // to 37f as not written. With a signal before 010, that address joins the not written ones
  // instead.
  std::string text;
  auto part = [&](const std::string& what) { text += (text.empty() ? "" : ", ") + what; };
  if (written.any()) part("written " + runs(written));
  if (at_unknown) part(hex3(at) + " unknown");
  const AddressSet rest = range(at_unknown ? at + 1 : at, EEPROM_SIZE);
  if (rest.any()) part("not written " + runs(rest));
  return text;
}

// What a read-back that stopped at `at` had checked.
std::string read_back_account(unsigned at, const AddressSet& differing) {
  // The stopping address is exclusive: at 010 the bytes 000 to 00f count as read back, and at 0
  // nothing does, since the range would be empty.
  std::string text = "the load was complete, ";
  text += at ? runs(range(0, at)) + " read back" : std::string("nothing read back");
  if (differing.any()) text += " (" + count_of(differing.count(), "byte") + " differing)";
  return text;
}

// The verify report's line.
void print_difference(unsigned address, uint16_t file, uint16_t eeprom) {
  std::printf("AD: %3x  FILE: %4x    EEPROM: %4x\n", address, file, eeprom);
}

BatchOutcome differ(const AddressSet& differing, const char* what) {
  return {BATCH_MISMATCH, std::string(what) + count_of(differing.count(), "byte") +
                              (differing.count() == 1 ? " differs: " : " differ: ") +
                              runs(differing)};
}

// The present EEPROM into a new image file; the file is replaced only when
// every byte was read.
BatchOutcome save_image(const std::string& name, const char* label, const BatchContext& context) {
  // The replacement is created before the first read, so a destination that cannot be created is
  // reported without a pass over the link.
  FileReplacement file;
  std::string error;
  if (!file.create(name, error)) return {BATCH_BAD_USAGE, error};
  EepromImage image{};
  const int read = read_bytes(context, label, 0, EEPROM_SIZE, image.data());
  // A partial image is never formatted: the replacement is abandoned, and the read count serves as
  // the failing address because the pass began at 0.
  if (read < EEPROM_SIZE) {
    file.abandon();
    return stopped(context, "reading", read, name + " was not written");
  }
  if (!file.commit(eeprom_image_format(image), error)) {
    return {BATCH_BAD_USAGE, error + "; " + name + " was not written"};
  }
  return {};
}

uint8_t block_sum(const EdidBlock& block) {
  // Only the low 8 bits of the sum matter: a valid EDID block, its checksum byte included, adds up
  // to a multiple of 256 and so gives 0 here.
  unsigned sum = 0;
  for (uint8_t b : block) sum += b;
  return static_cast<uint8_t>(sum);
}

BatchOutcome read_edid_block(const BatchContext& context, EdidBlock& block,
                             const std::string& consequence) {
  const int read = read_bytes(context, nullptr, EDID_BLOCK_ADDRESS, EDID_BLOCK_SIZE, block.data());
  if (read < EDID_BLOCK_SIZE) {
    return stopped(context, "reading", EDID_BLOCK_ADDRESS + read, consequence);
  }
  return {};
}

// The page's text without the blanks that keep its columns.
std::string plain(std::string_view text) {
  // Blanks at the start are skipped and runs are cut to one, so "  H   V  " ends as "H V" once the
  // trailing blank is popped.
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The DACs of the information page, in its order, by the names it shows
// (DACs 14 and 15 follow below: their names depend on status byte 2).
struct InfoDac {
  const char* key;  // JSON
  const char* label;
  uint8_t dac;
};

// The rows are in display order, not in DAC order; the dac column is the index into the readings.
// The keys become JSON names, so changing one changes what scripts see.
constexpr InfoDac INFO_DACS[] = {
    {"h_drive_b", "H.DRIVE +B", 12},
    {"h_drive_duty", "H.DRIVE DUTY", 7},
    {"h_size", "H.SIZE", 10},
    {"v_size", "V.SIZE", 6},
    {"h_position", "H.POSITION", 5},
    {"v_position", "V.POSITION", 0},
    {"v_pcc", "V.PCC", 2},
    {"v_pcc_balance", "V.PCC BALANCE", 4},
    {"v_pcc_corner", "V.PCC CORNER", 11},
    {"trapezoid", "TRAPEZOID", 3},
    {"parallelogram", "PARALLELOGRAM", 1},
    {"rotation", "ROTATION", 13},
    {"osd_contrast", "OSD CONTRAST", 22},
    {"v_lin_s", "V.LIN(S)", 8},
    {"v_lin_c", "V.LIN(C)", 9},
    {"eht", "EHT", 17},
    {"abl", "ABL", 27},
    {"contrast", "CONTRAST", 18},
    {"brightness", "BRIGHTNESS", 16},
    {"r_sub_contrast", "SUB-CONTRAST R", 19},
    {"g_sub_contrast", "SUB-CONTRAST G", 21},
    {"b_sub_contrast", "SUB-CONTRAST B", 20},
    {"r_low_light", "LOW-LIGHT R", 24},
    {"g_low_light", "LOW-LIGHT G", 26},
    {"b_low_light", "LOW-LIGHT B", 25},
};

constexpr InfoDac CONVERGENCE_DACS[] = {
    {"h_convergence", "H.CONVERGENCE", 14},
    {"v_convergence", "V.CONVERGENCE", 15},
};
constexpr InfoDac MOIRE_DACS[] = {
    {"h_moire", "H.MOIRE", 14},
    {"v_moire", "V.MOIRE", 15},
};
// Indexed by DAC number minus 14: DAC 14 uses bit 1 and DAC 15 bit 2. A status byte of 02
// therefore means H on and V off.
constexpr int MOIRE_ON_BIT[] = {1, 2};  // of status byte 4, for H and V
// ABL is the 17th row, at index 16, so inserting at index 17 puts the pair just before CONTRAST.
// Adding or removing a row above that point means changing this number too.
constexpr size_t DAC_PAIR_PLACE = 17;   // in INFO_DACS: after ABL, as on the page

double one_decimal(float value) { return std::round(static_cast<double>(value) * 10.0) / 10.0; }

}  // namespace

BatchOutcome batch_save(const BatchStep& step, BatchContext& context) {
  BatchOutcome outcome = save_image(step.file, "save", context);
  if (outcome.status == BATCH_OK) std::printf("saved 896 bytes to %s\n", step.file.c_str());
  return outcome;
}

BatchOutcome batch_load(const BatchStep& step, BatchContext& context) {
  ImageParse parse;
  std::string error;
  // The file is read and checked in full before the backup and the first write, so a bad file
  // leaves the EEPROM as it was.
  if (!read_image_file(step.file, ImageSeparators::load, parse, error)) {
    return {BATCH_BAD_USAGE, error + "; nothing was written"};
  }
  const BatchRequest& request = context.request;
  // The flag lives in the context shared by the steps, so with several loads in one run only the
  // first takes a backup. A later one would overwrite the original contents with those of an
  // earlier load.
  if (!request.backup.empty() && !context.backup_taken) {
    BatchOutcome backup = save_image(request.backup, "backup", context);
    if (backup.status != BATCH_OK) {
      backup.error = "backup: " + backup.error + "; nothing was written";
      return backup;
    }
    context.backup_taken = true;
    std::printf("saved 896 bytes to %s (backup)\n", request.backup.c_str());
  }
  // Empty without a backup; otherwise it is appended to each later failure message, so that the
  // user learns where the old contents are.
  const std::string restore =
      context.backup_taken ? "; the EEPROM as it was is in " + request.backup : "";

  // The service menu's rule: the EHT byte stays unless --all.
  const bool spare = !request.all;
  AddressSet written;
  // The backup may have left entries in the record; from here on, a write failure found in it
  // belongs to this pass.
  eeprom_failures_reset();
  {
    BatchProgress progress("load", EEPROM_SIZE);
    for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
      // Checked before the write, so address a is still untouched and is reported as not written
      // rather than unknown.
      if (console_pending_signal()) {
        return stopped(context, "writing", a, load_account(written, a, false) + restore);
      }
      if (!(spare && a == IMAGE_SPARED_ADDRESS)) {
        eeprom_write(a, 0xFF, parse.values[a]);
        // A write whose answer was lost may have been applied: it is named apart.
        if (eeprom_failures().writes.test(a)) {
          return stopped(context, "writing", a, load_account(written, a, true) + restore);
        }
        // Only writes that went through are marked. With the EHT byte spared, a full load marks
        // 895 addresses, and that set decides what is read back.
        written.set(a);
      }
      progress.update(a + 1);
    }
  }
  const std::string what = "loaded " + std::to_string(written.count()) + " bytes from " +
                           step.file + (spare ? " (0a0 left as it was)" : "");
  if (request.no_verify) {
    std::printf("%s, not read back\n", what.c_str());
    return {};
  }

  // The set gives the count and the runs for the message; the vector keeps the values. The lines
  // are printed when the pass ends or stops, so that they do not mix with the progress updates.
  AddressSet differing;
  std::vector<std::array<uint16_t, 3>> differences;
  eeprom_failures_reset();
  {
    BatchProgress progress("read-back", EEPROM_SIZE);
    for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
      if (const int signal = console_pending_signal()) {
        for (const auto& d : differences) print_difference(d[0], d[1], d[2]);
        return {128 + signal, "stopped by signal " + std::to_string(signal) +
                                  " while reading back; " + read_back_account(a, differing) +
                                  restore};
      }
      // An address this load did not write is skipped: the spared byte may rightly differ from the
      // file.
      if (written.test(a)) {
        uint8_t e = 0;
        if (!read_byte(context, a, e)) {
          for (const auto& d : differences) print_difference(d[0], d[1], d[2]);
          return stopped(context, "reading back", a, read_back_account(a, differing) + restore);
        }
        // The load stores a number's low 8 bits: those are what must be there.
        if (e != (parse.values[a] & 0xFF)) {
          differing.set(a);
          // The report keeps the file's full number although the comparison used its low byte: 1a5
          // in the file against a4 in the EEPROM is shown as 1a5 and a4.
          differences.push_back({a, parse.values[a], e});
        }
      }
      progress.update(a + 1);
    }
  }
  for (const auto& d : differences) print_difference(d[0], d[1], d[2]);
  // Every byte was read back by now, so this is a mismatch and not a link failure, and it gets its
  // own status.
  if (differing.any()) {
    BatchOutcome outcome = differ(differing, "read back: ");
    outcome.error += restore;
    return outcome;
  }
  std::printf("%s, read back and verified\n", what.c_str());
  return {};
}

BatchOutcome batch_verify(const BatchStep& step, BatchContext& context) {
  ImageParse parse;
  std::string error;
  if (!read_image_file(step.file, ImageSeparators::verify, parse, error)) {
    return {BATCH_BAD_USAGE, error + "; nothing was compared"};
  }
  EepromImage eeprom{};
  const int read = read_bytes(context, "verify", 0, EEPROM_SIZE, eeprom.data());
  AddressSet differing;
  // Only the bytes actually read are compared. After a stop at 010, differences among 000 to 00f
  // are still printed before the failure is returned.
  for (int a = 0; a < read; ++a) {
    // Compared as 16-bit numbers: a number above ff never matches a byte.
    if (parse.values[a] != eeprom[a]) {
      differing.set(a);
      print_difference(a, parse.values[a], eeprom[a]);
    }
  }
  // An incomplete pass is reported ahead of any differences, so the mismatch status always means
  // that all the bytes were compared.
  if (read < EEPROM_SIZE) {
    return stopped(
        context, "reading", read,
        (read ? runs(range(0, read)) + " compared" : std::string("nothing compared")) +
            (differing.any() ? ", " + count_of(differing.count(), "byte") + " differing" : ""));
  }
  if (differing.any()) return differ(differing, "");
  std::printf("verified 896 bytes against %s: all match\n", step.file.c_str());
  return {};
}

BatchOutcome batch_dump(const BatchStep&, BatchContext& context) {
  EepromImage image{};
  const int read = read_bytes(context, "dump", 0, EEPROM_SIZE, image.data());
  // The whole image is read before the first character goes out, so the output is either a
  // complete table or nothing.
  if (read < EEPROM_SIZE) return stopped(context, "reading", read, "nothing was printed");
  std::fputs(IMAGE_SCREEN_HEADER, stdout);
  std::fputs(IMAGE_SCREEN_RULE, stdout);
  for (int a = 0; a < EEPROM_SIZE; ++a) {
    // Each row begins with its own line break and address, which is why one more line break is
    // needed after the loop to end the last row.
    if (a % IMAGE_ROW_FIELDS == 0) std::printf("\n%3x|", a);
    std::printf(" %2x", image[a]);
  }
  std::fputc('\n', stdout);
  return {};
}

BatchOutcome batch_read(const BatchStep& step, BatchContext& context) {
  uint8_t value = 0;
  if (read_bytes(context, nullptr, step.address, 1, &value) < 1) {
    return stopped(context, "reading", step.address, "nothing was printed");
  }
  std::printf("%03x: %02x\n", step.address, value);
  return {};
}

BatchOutcome batch_write(const BatchStep& step, BatchContext& context) {
  const uint16_t a = step.address;
  uint8_t old = 0;
  // The old value is read before anything is changed: the messages below need it, and if it cannot
  // be read the write is not attempted.
  if (read_bytes(context, nullptr, a, 1, &old) < 1) {
    return stopped(context, "reading", a, "nothing was written");
  }
  eeprom_failures_reset();
  eeprom_write(a, 0xFF, step.value);
  char values[64];
  std::snprintf(values, sizeof values, "it held %02x and may or may not hold %02x now", old,
                step.value);
  // This has to come before the read-back, because read_bytes clears the record and a lost write
  // would go unnoticed.
  if (eeprom_failures().writes.any()) return stopped(context, "writing", a, values);
  uint8_t back = 0;
  // From here the write is known to have been answered, so a failure now leaves only the check
  // undone, and the message says what was written over what.
  if (read_bytes(context, nullptr, a, 1, &back) < 1) {
    std::snprintf(values, sizeof values, "%02x was written over %02x", step.value, old);
    return stopped(context, "reading back", a, values);
  }
  if (back != step.value) {
    std::snprintf(values, sizeof values, "read back %02x after writing %02x over %02x", back,
                  step.value, old);
    return {BATCH_MISMATCH, values};
  }
  std::printf("%03x: %02x -> %02x\n", a, old, step.value);
  return {};
}

std::string edid_block_text(const EdidBlock& block) {
  // The fixed pattern that opens an EDID block. A mismatch is only reported; the remaining fields
  // are still decoded and printed.
  constexpr uint8_t HEADER[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::string text;
  char line[128];
  const bool header_ok = std::memcmp(block.data(), HEADER, sizeof HEADER) == 0;
  std::snprintf(line, sizeof line, "Header:        %s (%02x %02x %02x %02x %02x %02x %02x %02x)\n",
                header_ok ? "valid" : "not an EDID header", block[0], block[1], block[2], block[3],
                block[4], block[5], block[6], block[7]);
  text += line;
  // Three letters of five bits each, 1 for A, high byte first.
  const unsigned id = block[8] << 8 | block[9];
  char letters[4];
  for (int i = 0; i < 3; ++i) {
    // The shifts are 10, 5 and 0. Bytes 04 43 make 0443, whose groups are 1, 2 and 3, giving ABC.
    const unsigned code = (id >> (10 - 5 * i)) & 0x1F;
    // Five bits can hold 0 to 31, but only 1 to 26 are letters; 0 and 27 to 31 print as a question
    // mark.
    letters[i] = code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1) : '?';
  }
  letters[3] = '\0';
  std::snprintf(line, sizeof line, "Manufacturer:  %s\n", letters);
  text += line;
  // Low byte first, unlike the manufacturer above: bytes 34 12 are product 1234 hex, printed as
  // 4660.
  const unsigned product = block[10] | block[11] << 8;
  std::snprintf(line, sizeof line, "Product code:  %u (0x%04x)\n", product, product);
  text += line;
  // Also low byte first. The top byte is made unsigned before its shift, since a value of 80 or
  // more would otherwise run into the sign bit of an int: 01 00 00 80 is 2147483649.
  const uint32_t serial =
      block[12] | block[13] << 8 | block[14] << 16 | static_cast<uint32_t>(block[15]) << 24;
  std::snprintf(line, sizeof line, "Serial number: %lu\n", static_cast<unsigned long>(serial));
  text += line;
  std::snprintf(line, sizeof line, "Made in:       week %u of %u\n", block[16],
                block[17] + EDID_YEAR_OFFSET);
  text += line;
  std::snprintf(line, sizeof line, "EDID version:  %u.%u\n", block[18], block[19]);
  text += line;
  const uint8_t sum = block_sum(block);
  if (sum == 0) {
    std::snprintf(line, sizeof line, "Checksum:      0x%02x (valid)\n", block[127]);
  } else {
    // The sum includes the stored checksum, so taking the excess off it gives the right one: a
    // stored 10 with a sum of 03 should be 0d. The cast wraps a negative result into a byte.
    std::snprintf(line, sizeof line, "Checksum:      0x%02x (wrong, should be 0x%02x)\n",
                  block[127], static_cast<uint8_t>(block[127] - sum));
  }
  text += line;
  return text;
}

BatchOutcome batch_edid_show(const BatchStep&, BatchContext& context) {
  EdidBlock block{};
  if (BatchOutcome outcome = read_edid_block(context, block, "nothing was printed");
      outcome.status != BATCH_OK) {
    return outcome;
  }
  std::fputs(edid_block_text(block).c_str(), stdout);
  return {};
}

BatchOutcome batch_edid_set(const BatchStep& step, BatchContext& context) {
  const EdidIdentity identity = edid_identity_read();
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    // Every byte of the present identity must be known before the store starts; one unread byte
    // ends the step with the EEPROM unchanged.
    if (identity.unread[i]) {
      return stopped(context, "reading", EDID_SERIAL_ADDRESS + i, "nothing was written");
    }
  }
  const EdidChanges changes{step.serial, step.week, step.year};
  const EdidStoreOutcome stored = edid_identity_store(identity, changes, true);
  // The store has already returned; its failure sets are scanned from address 0 up, and the lowest
  // address found decides the message.
  for (unsigned a = 0; a < EEPROM_SIZE; ++a) {
    if (stored.failures.writes.test(a)) {
      // Empty when the first field byte is the one given up, in which case the message leaves out
      // the written part.
      AddressSet done = range(EDID_SERIAL_ADDRESS, a);
      return stopped(context, "writing", a,
                     (done.any() ? "written " + runs(done) + ", " : "") + hex3(a) +
                         " unknown; the checksum at 37f may be wrong");
    }
    if (stored.failures.reads.test(a)) {
      return stopped(context, "reading", a,
                     "the fields were written, the checksum at 37f was not (it may be wrong)");
    }
  }
  // Reached only when the store reported no failure, so a signal here costs just the read-back.
  if (const int signal = console_pending_signal()) {
    return {128 + signal, "stopped by signal " + std::to_string(signal) +
                              "; the fields and the checksum were written, not read back"};
  }
  EdidBlock block{};
  if (BatchOutcome outcome =
          read_edid_block(context, block, "the fields and the checksum were written");
      outcome.status != BATCH_OK) {
    return outcome;
  }
  // Printed before the comparison, so the user sees what the block holds now even when the step
  // ends in a mismatch.
  std::fputs(edid_block_text(block).c_str(), stdout);
  AddressSet differing;
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    const uint16_t a = EDID_SERIAL_ADDRESS + i;
    // Two bases are in play: block is indexed from the start of the EDID block, the stored values
    // from the first serial byte.
    if (block[a - EDID_BLOCK_ADDRESS] != stored.values[i]) differing.set(a);
  }
  // The checksum is judged by the sum of the whole block, so a nonzero sum is put down to its
  // address whichever byte causes it.
  if (block_sum(block) != 0) differing.set(EDID_CHECKSUM_ADDRESS);
  if (differing.any()) return differ(differing, "read back: ");
  return {};
}

BatchOutcome batch_info(const BatchStep&, BatchContext& context) {
  colour_temp_names_load();
  const InformationReadings r = information_read(true);
  // Tested before any decoding, so a page with a missing reading produces no output at all.
  if (r.given_up) {
    return {BATCH_LINK_FAILURE, "link failure on a reading of the information page " +
                                    link_give_up_reason(context.attempts_per_call()) +
                                    "; nothing was printed"};
  }
  struct Field {
    const char* key;
    const char* label;
    std::string text;
  };
  const bool h_positive = r.sync_status & 1;
  const bool v_positive = r.sync_status & 2;
  const Field fields[] = {
      {"color", "COLOR", plain(information_colour_name(r.status0))},
      {"video_level", "VIDEO LEVEL", plain(information_video_level(r.status4))},
      {"clamp_pulse", "Clamp pulse", plain(information_clamp_pulse(r.sync_status))},
      {"dpms", "DPMS", plain(information_power_state(r.power_state))},
      {"signal", "Signal", plain(information_timing(r.timing_number))},
      {"input", "Input", plain(information_connector(r.status4))},
      {"sync_type", "Sync type", plain(information_sync_type(r.sync_status))},
      {"lock_out", "LOCK OUT", plain(information_lock_out(r.status4))},
      {"lock", "Lock", plain(information_lock(r.status4))},
      {"language", "LANGUAGE", plain(information_language(r.status0))},
  };
  // A copy is needed because the pair shown for DACs 14 and 15 is chosen at run time. When status
  // byte 2 selects neither pair, the list stays without them.
  std::vector<InfoDac> dacs(std::begin(INFO_DACS), std::end(INFO_DACS));
  const InformationDacPair pair = information_dac_pair(r.status2);
  if (pair == InformationDacPair::convergence) {
    dacs.insert(dacs.begin() + DAC_PAIR_PLACE, std::begin(CONVERGENCE_DACS),
                std::end(CONVERGENCE_DACS));
  } else if (pair == InformationDacPair::moire) {
    dacs.insert(dacs.begin() + DAC_PAIR_PLACE, std::begin(MOIRE_DACS), std::end(MOIRE_DACS));
  }
  const auto moire_on = [&](const InfoDac& dac) -> const char* {
    // Besides picking out the moire rows, the range test keeps the index into MOIRE_ON_BIT at 0 or
    // 1.
    if (pair != InformationDacPair::moire || dac.dac < 14 || dac.dac > 15) return nullptr;
    return (r.status4 >> MOIRE_ON_BIT[dac.dac - 14]) & 1 ? "ON" : "OFF";
  };

  if (context.request.json) {
    // Keys keep the order of assignment, so the JSON follows the page instead of the alphabet.
    nlohmann::ordered_json page;
    page["fh"] = {{"khz", one_decimal(information_fh_khz(r.fh_count))},
                  {"count", r.fh_count},
                  {"sync", h_positive ? "+" : "-"}};
    page["fv"] = {{"hz", one_decimal(information_fv_hz(r.fv_count))},
                  {"count", r.fv_count},
                  {"sync", v_positive ? "+" : "-"}};
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const InfoDac& dac : dacs) {
      values[dac.key] = r.dacs[dac.dac];
      // N as the second letter means ON, F means OFF; DACs without a switch get no "_on" key.
      if (const char* on = moire_on(dac)) values[std::string(dac.key) + "_on"] = on[1] == 'N';
    }
    page["dacs"] = values;
    for (const Field& field : fields) page[field.key] = field.text;
    page["timing_number"] = r.timing_number;
    page["status"] = {{"0", r.status0}, {"2", r.status2}, {"4", r.status4}};
    page["power_state"] = r.power_state;
    page["sync_status"] = r.sync_status;
    std::printf("%s\n", page.dump(2).c_str());
    return {};
  }
  std::printf("%-15s %.1f kHz, count %x, sync %c\n", "fH", information_fh_khz(r.fh_count),
              r.fh_count, h_positive ? '+' : '-');
  std::printf("%-15s %.1f Hz, count %x, sync %c\n", "fV", information_fv_hz(r.fv_count), r.fv_count,
              v_positive ? '+' : '-');
  for (const InfoDac& dac : dacs) {
    const char* on = moire_on(dac);
    std::printf("%-15s %x%s%s\n", dac.label, r.dacs[dac.dac], on ? " " : "", on ? on : "");
  }
  for (const Field& field : fields) std::printf("%-15s %s\n", field.label, field.text.c_str());
  return {};
}

BatchOutcome batch_diff(const BatchStep& step, BatchContext&) {
  ImageParse first;
  ImageParse second;
  std::string error;
  // The second file is not opened when the first is refused, so the error names the first file
  // that failed.
  if (!read_image_file(step.file, ImageSeparators::load, first, error) ||
      !read_image_file(step.other_file, ImageSeparators::load, second, error)) {
    return {BATCH_BAD_USAGE, error + "; nothing was compared"};
  }
  AddressSet differing;
  for (int a = 0; a < EEPROM_SIZE; ++a) {
    // Full numbers are compared, so 1a5 and 0a5 differ here even though a load would store the
    // same byte for both.
    if (first.values[a] == second.values[a]) continue;
    differing.set(a);
    std::printf("AD: %3x  FILE1: %4x    FILE2: %4x\n", a, first.values[a], second.values[a]);
  }
  if (differing.any()) return differ(differing, "");
  std::printf("%s and %s: all 896 bytes match\n", step.file.c_str(), step.other_file.c_str());
  return {};
}
