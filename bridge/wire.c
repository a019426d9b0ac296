// SPDX-License-Identifier: GPL-2.0-or-later
#include "wire.h"

#include <avr/interrupt.h>
#include <avr/wdt.h>

#include "board.h"
#include "protocol.h"
#include "serial.h"

/* The level time-out runs on Timer2, restarted by each wait: in CTC mode at
   0.5 us a tick, its compare flag comes every 8 ticks (a slice of 4 us,
   when the UART gets its turn). A wait starts the counter `start` ticks into
   a slice, so that the first slice is the time-out's remainder, then counts
   `slices` whole ones; the flag after them ends it. Restarting costs one
   write, and nothing writes a compare register while a wait runs. */
static uint32_t timeout_us = BRIDGE_LEVEL_TIMEOUT_DEFAULT_US;
static uint32_t timeout_slices;
static uint8_t timeout_start;
#define SLICE_TICKS 8U
/* The ALIVE frame, and the slices between two while an exchange waits. */
#define ALIVE_SLICES ((uint16_t)(BRIDGE_ALIVE_EVERY_MS * 1000UL * TICKS_PER_US / SLICE_TICKS))
static uint8_t alive_frame[BRIDGE_FRAME_OVERHEAD];
#define CLOCK_BIT _BV(PIN_CLOCK)
#define INPUT_PINS (_BV(PIN_CLOCK) | _BV(PIN_DATA_IN))

/* The last exchange's recording: per event the low and high byte of its
   Timer1 tick, then the pins as read. */
static uint8_t events[BRIDGE_EVENTS_MAX * 3];
static uint16_t event_count;
static uint8_t events_cut;
static uint32_t events_start;
static uint8_t recording;

void wire_init(void) {
  TCCR2A = _BV(WGM21);
  TCCR2B = _BV(CS21);
  OCR2A = SLICE_TICKS - 1;
  wire_set_level_timeout_us(BRIDGE_LEVEL_TIMEOUT_DEFAULT_US);
  uint16_t crc = bridge_crc_update(BRIDGE_CRC_INIT, BRIDGE_ALIVE);
  crc = bridge_crc_update(crc, 0);
  const uint8_t frame[BRIDGE_FRAME_OVERHEAD] = {BRIDGE_SYNC, BRIDGE_ALIVE, 0, (uint8_t)(crc >> 8),
                                                (uint8_t)crc};
  for (uint8_t i = 0; i < sizeof frame; ++i) alive_frame[i] = frame[i];
}

void wire_set_level_timeout_us(uint32_t us) {
  timeout_us = us;
  const uint32_t ticks = us * TICKS_PER_US;
  uint8_t first = (uint8_t)(ticks % SLICE_TICKS);
  timeout_slices = ticks / SLICE_TICKS;
  if (first == 0) {
    first = SLICE_TICKS;
    --timeout_slices;
  }
  timeout_start = (uint8_t)(SLICE_TICKS - first);
}

uint32_t wire_level_timeout_us(void) { return timeout_us; }

void wire_set_recording(uint8_t on) {
  recording = on;
  event_count = 0;
  events_cut = 0;
}

uint8_t wire_recording(void) { return recording; }
uint16_t wire_events(void) { return event_count; }
uint8_t wire_events_cut(void) { return events_cut; }
uint32_t wire_events_start(void) { return events_start; }

/* A reading of the pins made uniform: bit set means asserted (the level
   shifter inverts, so asserted reads TTL low). */
static uint8_t lines_of(uint8_t pins) {
  pins = (uint8_t)~pins;
  return (uint8_t)((pins & _BV(PIN_CLOCK)) ? BRIDGE_LEVEL_CLOCK : 0) |
         (uint8_t)((pins & _BV(PIN_DATA_IN)) ? BRIDGE_LEVEL_DATA_IN : 0) |
         (uint8_t)((pins & _BV(PIN_DATA_OUT)) ? BRIDGE_LEVEL_DATA_OUT : 0);
}

void wire_event(uint16_t i, uint16_t* ticks, uint8_t* levels) {
  const uint8_t* e = events + 3 * i;
  *ticks = (uint16_t)(e[0] | e[1] << 8);
  *levels = lines_of(e[2]);
}

static inline __attribute__((always_inline)) void put_data(uint8_t asserted) {
  if (asserted)
    PORTD &= (uint8_t)~_BV(PIN_DATA_OUT);
  else
    PORTD |= _BV(PIN_DATA_OUT);
}

/* What one exchange keeps in registers while it runs. */
struct run {
  uint8_t* at; /* the next event's place */
  uint32_t slices;
  uint32_t slices_left;
  uint8_t start;
  uint16_t tick;       /* Timer1 when the last wait ended, for the recording */
  uint16_t alive_left; /* slices until the next ALIVE frame */
};

/* Notes the pins at the last wait's end, or after a change of data out
   (`now`: stamped afresh); compiled away where recording is off. */
static inline __attribute__((always_inline)) void note(struct run* r, uint8_t capture, uint8_t now,
                                                       uint8_t pins) {
  if (!capture) return;
  if (now) r->tick = TCNT1;
  uint8_t* at = r->at;
  if (at == events + sizeof events) {
    events_cut = 1;
    return;
  }
  const uint16_t tick = r->tick;
  at[0] = (uint8_t)tick;
  at[1] = (uint8_t)(tick >> 8);
  at[2] = pins;
  r->at = at + 3;
}

/* Polls until the clock shows the wanted level: 0 with the reading that
   showed it (clock and data from the same instant), or -1 once the level
   time-out has passed. A poll is a single-bit test of the pin and one of
   Timer2's compare flag, which tells when a slice has passed (the UART's
   turn, or the time-out's end). */
static inline __attribute__((always_inline)) int8_t wait_clock(struct run* r, uint8_t capture,
                                                               uint8_t asserted,
                                                               uint8_t* pins_out) {
  TCNT2 = r->start;
  TIFR2 = _BV(OCF2A);
  r->slices_left = r->slices;
  for (;;) {
    const uint8_t pins = PIND;
    /* The clock pin reads low when the clock is asserted. */
    if (asserted ? !(pins & CLOCK_BIT) : (pins & CLOCK_BIT)) {
      if (capture) r->tick = TCNT1;
      *pins_out = pins;
      return 0;
    }
    if (TIFR2 & _BV(OCF2A)) {
      TIFR2 = _BV(OCF2A);
      if (!r->slices_left) return -1;
      --r->slices_left;
      if (!--r->alive_left) {
        r->alive_left = ALIVE_SLICES;
        serial_queue(alive_frame, sizeof alive_frame);
      }
      serial_poll();
      wdt_reset();
      board_count_overflow();
    }
  }
}

/* Once a bit, where the clock has just been asserted and the next level is
   a whole level away: a received byte into its ring, so none waits longer
   than a bit for the board to look. */
static inline __attribute__((always_inline)) void bit_service(void) { serial_poll_rx(); }

/* Between bytes, where there is time: the watchdog and the timer's high half. */
static inline __attribute__((always_inline)) void byte_service(void) {
  wdt_reset();
  board_count_overflow();
}

static inline __attribute__((always_inline)) int8_t send_byte(struct run* r, uint8_t capture,
                                                              uint8_t byte) {
  uint8_t pins;
  put_data(0);
  note(r, capture, 1, PIND);
  for (uint8_t bit = 0; bit < 8; ++bit) {
    if (wait_clock(r, capture, 0, &pins) < 0) goto timeout;
    put_data(byte & 1);
    byte >>= 1;
    /* The clock's fall and the bit it brought, in one event. */
    note(r, capture, 1, PIND);
    if (wait_clock(r, capture, 1, &pins) < 0) goto timeout;
    note(r, capture, 0, pins);
    bit_service();
  }
  put_data(1);
  byte_service();
  note(r, capture, 1, PIND);
  return 0;
timeout:
  put_data(1);
  note(r, capture, 1, PIND);
  return -1;
}

static inline __attribute__((always_inline)) int16_t receive_byte(struct run* r, uint8_t capture) {
  uint8_t byte = 0;
  uint8_t pins;
  for (uint8_t bit = 0; bit < 8; ++bit) {
    if (wait_clock(r, capture, 0, &pins) < 0) return -1;
    note(r, capture, 0, pins);
    if (wait_clock(r, capture, 1, &pins) < 0) return -1;
    note(r, capture, 0, pins);
    byte >>= 1;
    if (!(pins & _BV(PIN_DATA_IN))) byte |= 0x80;
    bit_service();
  }
  byte_service();
  return byte;
}

/* A bit goes on data out once the clock is negated and is taken by the
   monitor as it is asserted again; a reply's bit is read as it is asserted. */
static inline __attribute__((always_inline)) struct wire_result exchange(
    const uint8_t* send, uint8_t send_count, uint8_t* reply, uint8_t reply_count, uint8_t capture) {
  struct wire_result result = {BRIDGE_STATUS_OK, 0, 0};
  struct run r = {events, timeout_slices, 0, timeout_start, 0, ALIVE_SLICES};
  events_cut = 0;
  const uint8_t sreg = SREG;
  cli();
  events_start = board_ticks();
  r.tick = (uint16_t)events_start;
  /* The lines at rest, before the first byte's start. */
  note(&r, capture, 0, PIND);
  for (; result.sent < send_count; ++result.sent) {
    if (send_byte(&r, capture, send[result.sent]) < 0) {
      result.status = BRIDGE_STATUS_SEND_TIMEOUT;
      goto done;
    }
  }
  /* The monitor clocks its reply without waiting: no pause before it. */
  for (; result.received < reply_count; ++result.received) {
    const int16_t byte = receive_byte(&r, capture);
    if (byte < 0) {
      result.status = BRIDGE_STATUS_RECEIVE_TIMEOUT;
      break;
    }
    reply[result.received] = (uint8_t)byte;
  }
done:
  SREG = sreg;
  event_count = capture ? (uint16_t)((r.at - events) / 3) : 0;
  return result;
}

struct wire_result wire_exchange(const uint8_t* send, uint8_t send_count, uint8_t* reply,
                                 uint8_t reply_count) {
  /* Two copies of the loops: recording costs cycles an unrecorded exchange
     at the fastest clocks has not got. */
  if (recording) return exchange(send, send_count, reply, reply_count, 1);
  return exchange(send, send_count, reply, reply_count, 0);
}

/* The watch polls the pins and looks at the UART in every round, and
   counts milliseconds on Timer1, so no byte waits while the window runs. */
struct wire_watch wire_watch(uint16_t window_ms, uint8_t data_out) {
  struct wire_watch watch = {0, 0, 0, 0, 0};
  const uint8_t sreg = SREG;
  cli();
  put_data(data_out);
  const uint32_t start = board_ticks();
  uint16_t mark = (uint16_t)start;
  uint16_t left = window_ms;
  uint8_t alive_ms = BRIDGE_ALIVE_EVERY_MS;
  uint8_t before = PIND & INPUT_PINS;
  uint32_t polls = 0;
  while (left) {
    const uint8_t pins = PIND & INPUT_PINS;
    const uint8_t changed = pins ^ before;
    ++polls;
    if (changed) {
      if (changed & _BV(PIN_CLOCK)) ++watch.clock_edges;
      if (changed & _BV(PIN_DATA_IN)) ++watch.data_in_edges;
      before = pins;
    }
    serial_poll();
    if ((uint16_t)(TCNT1 - mark) >= 1000U * TICKS_PER_US) {
      mark += 1000U * TICKS_PER_US;
      --left;
      if (!--alive_ms) {
        alive_ms = BRIDGE_ALIVE_EVERY_MS;
        if (left) serial_queue(alive_frame, sizeof alive_frame);
      }
      wdt_reset();
      board_count_overflow();
    }
  }
  const uint32_t elapsed = board_ticks() - start;
  put_data(1);
  SREG = sreg;
  watch.polls = polls;
  watch.levels = (uint8_t)((lines_of(before) & ~BRIDGE_LEVEL_DATA_OUT) |
                           (data_out ? BRIDGE_LEVEL_DATA_OUT : 0));
  watch.window_us = elapsed / TICKS_PER_US;
  return watch;
}
