// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/probe.h"

#include <array>
#include <cmath>

#include "link/commands.h"
#include "link/link.h"
#include "link/running_link.h"
#include "link/trace.h"
#include "ports/link_exchanger.h"
#include "ports/port_wait.h"
#include "ports/ports.h"
#include "shell/startup.h"

namespace {

// Checks the cable, the adapter and the monitor, printing its findings as it goes. probe_run rests
// the data line and watches the lines twice, briefly for the read rate and longer for the clock,
// then asks for the chassis word through ask_chassis. The figures of all three steps feed the
// warnings, where the slow flag keeps the report to one about read speed. A backend that reads the
// lines itself is judged on its watch alone, because reads counted in this program say nothing
// about its own.
struct ProbeLines {
  uint16_t control_port;
  const char* machine;
  const char* data_out;
  const char* clock_in;
  const char* data_in;
};

constexpr std::array<ProbeLines, 3> PROBE_LINES = {{
    {0x32, "NEC PC-9801", "RTS", "CD", "CI (RI)"},
    {0x3FC, "IBM PC, COM1", "RTS", "DSR", "CTS"},
    {0x2FC, "IBM PC, COM2", "RTS", "DSR", "CTS"},
}};

const ProbeLines& lines_of_profile() {
  // The control port identifies the row; a profile that matches none gets the first row, so the
  // report has names to print in any case.
  for (const ProbeLines& lines : PROBE_LINES) {
    if (lines.control_port == link_profile().control_port) return lines;
  }
  return PROBE_LINES[0];
}

const char* level(bool asserted) { return asserted ? "1 (asserted)" : "0 (negated)"; }

// The lines watched where they are read: by the program through the port
// operations, or by a backend that watches them itself (the bridge board,
// polling them at a microsecond a read).
LineWatch watch_for(uint64_t duration_us) {
  // A backend that returns no watch yields an empty one, whose zero elapsed time probe_run
  // recognises.
  return link_current().exchanger().watch(duration_us, true).value_or(LineWatch{});
}

double per_second(uint64_t count, uint64_t elapsed_us) {
  // No elapsed time gives a rate of 0 instead of a division by zero. 50000 reads in 100000 us give
  // 500000 a second.
  return elapsed_us ? count * 1e6 / static_cast<double>(elapsed_us) : 0.0;
}

// The starting value 0xFFFF stays when no attempt succeeds, and is then what the trace shows.
struct ChassisAnswer {
  bool answered = false;
  uint16_t value = 0xFFFF;
  int attempts = 0;
  uint64_t reads = 0;  // of the attempt that answered
  uint64_t elapsed_us = 0;
  int bits = 0;
};

// The chassis check without the retry prompt: ten attempts, then the verdict.
ChassisAnswer ask_chassis() {
  ChassisAnswer answer;
  const LinkPacket request = link_read_request(IDENTITY_READ, CHASSIS_WORD);
  // Request and four reply bytes at eight bits each: a request of 3 bytes makes 8 * (3 + 4) = 56.
  answer.bits = 8 * (request.length + 4);
  while (answer.attempts < LINK_ATTEMPTS && !answer.answered) {
    ++answer.attempts;
    int16_t reply[4] = {-1, -1, -1, -1};
    // Count and clock are taken anew for each attempt, so failed attempts do not weigh on the
    // figures of the one that answered.
    const uint64_t reads = port_in_count();
    const uint64_t start = port_wait_now_us();
    if (link_exchange_reply(request, 4, reply) != 0) continue;
    // The fourth byte must equal the sum of the first three modulo 256: 2, 0, 12 needs 14. A reply
    // that fails this uses up an attempt like a failed exchange.
    if (((reply[0] + reply[1] + reply[2] - reply[3]) & 0xFF) != 0) continue;
    answer.elapsed_us = port_wait_now_us() - start;
    answer.reads = port_in_count() - reads;
    // High byte first, so 0 and 12 make 12.
    answer.value = static_cast<uint16_t>(reply[1] * 256 + reply[2]);
    answer.answered = true;
  }
  trace_summary('R', IDENTITY_READ, CHASSIS_WORD, answer.value, answer.answered, answer.attempts);
  return answer;
}

// Judged on the figure the report prints, so it never says "2.0 seen, 2 needed".
bool too_few_reads(double reads_per_level) {
  // 1.96 rounds to 2.0 and passes, while 1.94 rounds to 1.9 and is too few.
  return std::round(reads_per_level * 10) / 10 < PROBE_MIN_READS_PER_LEVEL;
}

void warn_slow(std::FILE* out, double reads_per_level) {
  std::fprintf(out,
               "Warning:  the lines are read too slowly for this monitor's clock: each clock "
               "level was seen by %.1f reads on average, and at least %.0f are needed to follow "
               "it. USB adapters read their lines about once a millisecond; use a serial port "
               "on the mainboard or a PCI card.\n",
               reads_per_level, PROBE_MIN_READS_PER_LEVEL);
}

}  // namespace

int probe_run(std::FILE* out, const std::string& link_name) {
  const ProbeLines& names = lines_of_profile();
  std::fprintf(out, "Link:     %s\n", link_name.c_str());
  std::fprintf(out, "Lines:    %s: data out on %s, clock in on %s, data in on %s\n", names.machine,
               names.data_out, names.clock_in, names.data_in);
  LinkExchanger& exchanger = link_current().exchanger();
  // Lines read next to the pins are never a USB adapter's.
  const bool own_reads = exchanger.reads_lines_itself();
  for (const std::string& line : exchanger.probe_lines()) std::fprintf(out, "%s\n", line.c_str());

  // The PC's data line rests at 1, as between bytes.
  port_out(link_profile().control_port, link_profile().data_out_high);

  const LineWatch rate = watch_for(PROBE_RATE_US);
  const double reads_per_second = per_second(rate.reads, rate.elapsed_us);
  // Without this case a board that sent no watch would be reported as reading at 0 per second.
  if (own_reads && rate.elapsed_us == 0) {
    std::fputs("Reading:  the bridge board did not report a watch of the lines\n", out);
  } else {
    std::fprintf(out, "Reading:  %.0f reads of the lines per second (%.2f us each)\n",
                 reads_per_second, reads_per_second > 0 ? 1e6 / reads_per_second : 0.0);
  }

  const LineWatch watch = watch_for(PROBE_WATCH_US);
  const double seconds = watch.elapsed_us / 1e6;
  bool slow = false;
  if (watch.clock_changes > 0) {
    // Each change ends one clock level, so 1600000 reads over 10000 changes are 160 per level. The
    // branch condition keeps the divisor above zero.
    const double reads_per_level = static_cast<double>(watch.reads) / watch.clock_changes;
    // A full clock cycle has two changes, hence the halving: 10000 changes in a second are 5000
    // Hz.
    std::fprintf(out,
                 "Clock:    toggling, about %.0f Hz (%llu changes in %.2f s, %.1f reads per "
                 "level)\n",
                 per_second(watch.clock_changes, watch.elapsed_us) / 2,
                 static_cast<unsigned long long>(watch.clock_changes), seconds, reads_per_level);
    if (too_few_reads(reads_per_level)) {
      warn_slow(out, reads_per_level);
      // Silences the two later speed warnings, which would repeat the same advice.
      slow = true;
    }
  } else {
    std::fprintf(out, "Clock:    not toggling, steady at %s for %.2f s\n", level(watch.clock),
                 seconds);
  }
  if (watch.data_changes > 0) {
    std::fprintf(out, "Data in:  changing (%llu changes), %s last\n",
                 static_cast<unsigned long long>(watch.data_changes), level(watch.data));
  } else {
    std::fprintf(out, "Data in:  steady at %s\n", level(watch.data));
  }
  std::fprintf(out, "Data out: %s, the resting level between bytes\n", level(true));

  const ChassisAnswer answer = ask_chassis();
  if (answer.answered) {
    // Every bit takes two clock levels, so 56 bits spread the reads over 112 levels.
    const double reads_per_level = static_cast<double>(answer.reads) / (2.0 * answer.bits);
    std::fprintf(out, "Chassis:  answers %u (0x%04x): %s\n", answer.value, answer.value,
                 answer.value == CHASSIS_ID ? "an FQ36 chassis" : "not an FQ36 chassis");
    if (own_reads) {
      // The board read the lines; this program saw the exchange whole.
      std::fprintf(out,
                   "Exchange: attempt %d of %d, %d bits in %.2f ms on the board, with the "
                   "round trip to it\n",
                   answer.attempts, LINK_ATTEMPTS, answer.bits, answer.elapsed_us / 1e3);
    } else {
      std::fprintf(
          out, "Exchange: attempt %d of %d, %d bits in %.2f ms, %.1f reads per clock level\n",
          answer.attempts, LINK_ATTEMPTS, answer.bits, answer.elapsed_us / 1e3, reads_per_level);
    }
    // A second chance to notice slow reading, for a clock that was still during the watch or
    // looked slow enough there but ran too fast in the exchange.
    if (!own_reads && !slow && too_few_reads(reads_per_level)) {
      warn_slow(out, reads_per_level);
      slow = true;
    }
  } else {
    std::fprintf(out, "Chassis:  no answer in %d attempts\n", LINK_ATTEMPTS);
  }
  // The board's reads are its own, never a USB adapter's.
  if (!own_reads && !slow && reads_per_second < PROBE_SLOW_READS_PER_SECOND) {
    // Following one cycle takes two levels of two reads each, so 1000 reads a second reach 1000 /
    // 4 = 250 Hz. A rate of zero prints 0 us, not a division by zero.
    std::fprintf(out,
                 "Warning:  reading the lines takes %.0f us each, as on USB adapters; a monitor "
                 "clocking faster than %.0f Hz cannot be followed.\n",
                 reads_per_second > 0 ? 1e6 / reads_per_second : 0.0,
                 reads_per_second / (2 * PROBE_MIN_READS_PER_LEVEL));
  }

  // The chassis answer alone decides the status: a speed warning above does not turn success into
  // failure.
  if (answer.answered && answer.value == CHASSIS_ID) {
    std::fputs("Result:   OK, the monitor answers as an FQ36 chassis\n", out);
    return 0;
  }
  if (answer.answered) {
    std::fputs("Result:   FAILED, the monitor answers but is not an FQ36 chassis\n", out);
  } else if (watch.clock_changes == 0) {
    // The watch's count only chooses the advice here; the probe has failed either way.
    std::fprintf(out,
                 "Result:   FAILED, no answer and the clock line (%s) never moved: check that "
                 "the monitor is on, the cable, and the port (PC type, --device)\n",
                 names.clock_in);
  } else {
    std::fputs(
        "Result:   FAILED, the clock moves but no valid answer came: check the data "
        "lines of the cable and the PC type\n",
        out);
  }
  return 1;
}
