// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/batch_image.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_replacement.h"
#include "files/standard_output.h"
#include "files/text_files.h"
#include "journal/journal_run.h"
#include "link/eeprom.h"
#include "link/eeprom_map.h"
#include "service/batch_eeprom.h"
#include "service/eeprom_image.h"
#include "service/eeprom_image_format.h"
#include "terminal/console.h"

namespace {

// A whole image file, refused with the reason when it cannot be read, is
// not an image or holds fewer than 896 numbers: a script that loads part
// of a monitor has been handed the wrong file.
bool read_image_file(const std::string& name, ImageSeparators separators, ImageParse& parse,
                     std::string& error) {
  std::FILE* file = regular_file_open(name, IMAGE_FILE_LIMIT, error);
  if (!file) return false;
  std::string text;
  const bool read = eeprom_image_read_text(file, text, error);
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
  if (parse.count < EEPROM_SIZE) {
    error = name + " holds only " + std::to_string(parse.count) + " of 896 bytes";
    return false;
  }
  return true;
}

// What became of the addresses of a load that stopped at `at`; with
// at_unknown its write was given up, so it may or may not have been applied.
std::string load_account(const AddressSet& written, unsigned at, bool at_unknown) {
  std::string text;
  auto part = [&](const std::string& what) { text += (text.empty() ? "" : ", ") + what; };
  if (written.any()) part("written " + batch_runs(written));
  if (at_unknown) part(batch_address(at) + " unknown");
  // Bytes a run wrote past the one given up are written, not left.
  const AddressSet rest = batch_range(at_unknown ? at + 1 : at, EEPROM_SIZE) & ~written;
  if (rest.any()) part("not written " + batch_runs(rest));
  return text;
}

// What a read-back that stopped at `at` had checked.
std::string read_back_account(unsigned at, const AddressSet& differing) {
  std::string text = "the load was complete, ";
  text += at ? batch_runs(batch_range(0, at)) + " read back" : std::string("nothing read back");
  if (differing.any()) text += " (" + batch_count(differing.count(), "byte") + " differing)";
  return text;
}

// A byte's field after two blanks, nothing for a byte no field names.
std::string field_suffix(uint16_t address) {
  const std::string name = eeprom_field_name(address);
  return name.empty() ? name : "  " + name;
}

// The verify report's line.
void print_difference(unsigned address, uint16_t file, uint16_t eeprom) {
  std::printf("AD: %3x  FILE: %4x    EEPROM: %4x\n", address, file, eeprom);
}

// The present EEPROM into a new image file; the file is replaced only when
// every byte was read.
BatchOutcome save_image(const std::string& name, const char* label, const BatchContext& context) {
  FileReplacement file;
  std::string error;
  if (!file.create(name, error, context.request.force)) return {BATCH_BAD_USAGE, error};
  EepromImage image{};
  const int read = batch_read_bytes(context, label, 0, EEPROM_SIZE, image.data());
  if (read < EEPROM_SIZE) {
    file.abandon();
    return batch_stopped(context, "reading", read, name + " was not written");
  }
  // The file's old content goes into the journal first: a save over the
  // wrong name must not lose what was there.
  if (!file.commit(eeprom_image_format(image), error, journal_keeper(file.target()))) {
    return {BATCH_BAD_USAGE, error + "; " + name + " was not written"};
  }
  return {};
}

}  // namespace

BatchOutcome batch_save(const BatchStep& step, BatchContext& context) {
  BatchOutcome outcome = save_image(step.file, "save", context);
  if (outcome.status == BATCH_OK)
    std::printf("saved 896 bytes to %s\n", error_line_escaped(step.file).c_str());
  return outcome;
}

BatchOutcome batch_load(const BatchStep& step, BatchContext& context) {
  ImageParse parse;
  std::string error;
  if (!read_image_file(step.file, ImageSeparators::load, parse, error)) {
    return {BATCH_BAD_USAGE, error + "; nothing was written"};
  }
  const BatchRequest& request = context.request;
  if (!request.backup.empty() && !context.backup_taken) {
    BatchOutcome backup = save_image(request.backup, "backup", context);
    if (backup.status != BATCH_OK) {
      backup.error = "backup: " + backup.error + "; nothing was written";
      return backup;
    }
    context.backup_taken = true;
    std::printf("saved 896 bytes to %s (backup)\n", error_line_escaped(request.backup).c_str());
  }
  const std::string restore =
      context.backup_taken ? "; the EEPROM as it was is in " + request.backup : "";

  // The service menu's rule: the EHT byte stays unless --all.
  const bool spare = !request.all;
  AddressSet written;
  std::vector<EepromByte> bytes;
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
    // The load stores a number's low 8 bits.
    if (!(spare && a == IMAGE_SPARED_ADDRESS)) bytes.push_back({a, uint8_t(parse.values[a])});
  }
  {
    BatchProgress progress("load", EEPROM_SIZE);
    // In runs where the backend runs exchanges itself.
    const size_t done = eeprom_write_bytes(bytes, [&](size_t n) {
      progress.update(bytes[n].address);
      return !console_pending_signal();
    });
    for (const EepromByte& byte : bytes) {
      if (byte.done) written.set(byte.address);
    }
    if (done < bytes.size()) {
      const uint16_t a = bytes[done].address;
      // A write whose answer was lost may have been applied: it is named apart.
      const bool unknown = bytes[done].given_up;
      return batch_stopped(context, "writing", a, load_account(written, a, unknown) + restore);
    }
    progress.update(EEPROM_SIZE);
  }
  const std::string what = "loaded " + std::to_string(written.count()) + " bytes from " +
                           error_line_escaped(step.file) + (spare ? " (0a0 left as it was)" : "");
  if (request.no_verify) {
    std::printf("%s, not read back\n", what.c_str());
    return {};
  }

  AddressSet differing;
  std::vector<std::array<uint16_t, 3>> differences;
  {
    BatchProgress progress("read-back", EEPROM_SIZE);
    std::vector<EepromByte> back;
    for (const EepromByte& byte : bytes) back.push_back({byte.address});
    const size_t read = batch_read_listed(context, back, &progress);
    for (size_t i = 0; i < read; ++i) {
      const uint16_t a = back[i].address;
      // The low 8 bits the load stored are what must be there.
      if (back[i].value != bytes[i].value) {
        differing.set(a);
        differences.push_back({a, parse.values[a], back[i].value});
      }
    }
    if (read < back.size()) {
      const uint16_t a = back[read].address;
      for (const auto& d : differences) print_difference(d[0], d[1], d[2]);
      if (const int signal = console_pending_signal()) {
        return batch_signalled(signal,
                               " while reading back; " + read_back_account(a, differing) + restore);
      }
      return batch_stopped(context, "reading back", a, read_back_account(a, differing) + restore);
    }
    progress.update(EEPROM_SIZE);
  }
  for (const auto& d : differences) print_difference(d[0], d[1], d[2]);
  if (differing.any()) {
    BatchOutcome outcome = batch_differ(differing, "read back: ");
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
  const int read = batch_read_bytes(context, "verify", 0, EEPROM_SIZE, eeprom.data());
  AddressSet differing;
  for (int a = 0; a < read; ++a) {
    // Compared as 16-bit numbers: a number above ff never matches a byte.
    if (parse.values[a] != eeprom[a]) {
      differing.set(a);
      print_difference(a, parse.values[a], eeprom[a]);
    }
  }
  if (read < EEPROM_SIZE) {
    return batch_stopped(
        context, "reading", read,
        (read ? batch_runs(batch_range(0, read)) + " compared" : std::string("nothing compared")) +
            (differing.any() ? ", " + batch_count(differing.count(), "byte") + " differing" : ""));
  }
  if (differing.any()) return batch_differ(differing, "");
  std::printf("verified 896 bytes against %s: all match\n", error_line_escaped(step.file).c_str());
  return {};
}

BatchOutcome batch_dump(const BatchStep&, BatchContext& context) {
  EepromImage image{};
  const int read = batch_read_bytes(context, "dump", 0, EEPROM_SIZE, image.data());
  if (read < EEPROM_SIZE) return batch_stopped(context, "reading", read, "nothing was printed");
  if (context.request.fields) {
    // One byte a line, so that a script can grep a field by its name.
    for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
      std::printf("%03x  %02x%s\n", a, image[a], field_suffix(a).c_str());
    }
    return {};
  }
  std::fputs(IMAGE_SCREEN_HEADER, stdout);
  std::fputs(IMAGE_SCREEN_RULE, stdout);
  for (int a = 0; a < EEPROM_SIZE; ++a) {
    if (a % IMAGE_ROW_FIELDS == 0) std::printf("\n%3x|", a);
    std::printf(" %2x", image[a]);
  }
  std::fputc('\n', stdout);
  return {};
}

BatchOutcome batch_diff(const BatchStep& step, BatchContext& context) {
  ImageParse first;
  ImageParse second;
  std::string error;
  if (!read_image_file(step.file, ImageSeparators::load, first, error) ||
      !read_image_file(step.other_file, ImageSeparators::load, second, error)) {
    return {BATCH_BAD_USAGE, error + "; nothing was compared"};
  }
  AddressSet differing;
  for (int a = 0; a < EEPROM_SIZE; ++a) {
    if (first.values[a] == second.values[a]) continue;
    differing.set(a);
    std::printf("AD: %3x  FILE1: %4x    FILE2: %4x%s\n", a, first.values[a], second.values[a],
                context.request.fields ? field_suffix(a).c_str() : "");
  }
  if (differing.any()) return batch_differ(differing, "");
  std::printf("%s and %s: all 896 bytes match\n", error_line_escaped(step.file).c_str(),
              error_line_escaped(step.other_file).c_str());
  return {};
}
