// SPDX-License-Identifier: GPL-2.0-or-later
/* The monitor link at the bit level, run on the board: the byte routines
   under the monitor's clock with time-outs from Timer2, one exchange, its
   recording and the line watch. Levels are RS-232 logic: 1 = asserted. */
#ifndef FQ36_BRIDGE_WIRE_H
#define FQ36_BRIDGE_WIRE_H

#include <stdint.h>

void wire_init(void);
void wire_set_level_timeout_us(uint32_t us);
uint32_t wire_level_timeout_us(void);

struct wire_result {
  uint8_t status; /* BRIDGE_STATUS_* */
  uint8_t sent;
  uint8_t received;
};
/* Interrupts off from the first bit sent to the last bit received. While
   recording is on, the exchange's edges are kept until the next one. */
struct wire_result wire_exchange(const uint8_t* send, uint8_t send_count, uint8_t* reply,
                                 uint8_t reply_count);

void wire_set_recording(uint8_t on);
uint8_t wire_recording(void);
/* The last exchange's recording: its events (every clock edge seen, every
   change of data out), whether it was cut short, and when it began. */
uint16_t wire_events(void);
uint8_t wire_events_cut(void);
uint32_t wire_events_start(void);
/* Event i: the low 16 bits of the board's ticks, and BRIDGE_LEVEL_* then. */
void wire_event(uint16_t i, uint16_t* ticks, uint8_t* levels);

struct wire_watch {
  uint8_t levels; /* BRIDGE_LEVEL_* at the end of the window */
  uint32_t clock_edges;
  uint32_t data_in_edges;
  uint32_t polls;
  uint32_t window_us;
};
/* Holds the data line at data_out for window_ms, counting what the lines do;
   the line goes back to rest afterwards. */
struct wire_watch wire_watch(uint16_t window_ms, uint8_t data_out);

#endif
