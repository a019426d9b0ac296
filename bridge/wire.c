// SPDX-License-Identifier: GPL-2.0-or-later
#include "wire.h"

#include <avr/interrupt.h>
#include <avr/wdt.h>

#include "board.h"
#include "protocol.h"
#include "serial.h"

static uint32_t level_timeout_ticks = BRIDGE_LEVEL_TIMEOUT_DEFAULT_US * TICKS_PER_US;

void wire_init(void) { wire_set_level_timeout_us(BRIDGE_LEVEL_TIMEOUT_DEFAULT_US); }

void wire_set_level_timeout_us(uint32_t us) { level_timeout_ticks = us * TICKS_PER_US; }

uint32_t wire_level_timeout_us(void) { return level_timeout_ticks / TICKS_PER_US; }

/* Polls of the pins between two looks at the timer, the UART and the
   watchdog: a poll alone is a few cycles, so the lines are sampled well under
   a microsecond apart and the time-out is still seen within a few. */
#define POLLS_PER_CHECK 16
#define INPUT_PINS (_BV(PIN_CLOCK) | _BV(PIN_DATA_IN))

/* A reading of the pins made uniform: bit set means asserted (the level
   shifter inverts, so asserted reads TTL low). */
static inline uint8_t lines_of(uint8_t pins) {
  pins = (uint8_t)~pins;
  return (uint8_t)(((pins >> PIN_CLOCK) & 1) ? BRIDGE_LEVEL_CLOCK : 0) |
         (uint8_t)(((pins >> PIN_DATA_IN) & 1) ? BRIDGE_LEVEL_DATA_IN : 0);
}

static inline void put_data(uint8_t asserted) {
  if (asserted)
    PORTD &= (uint8_t)~_BV(PIN_DATA_OUT);
  else
    PORTD |= _BV(PIN_DATA_OUT);
}

/* Polls until the clock shows the wanted level: the reading that showed it
   (clock and data from the same instant), or -1 once the level time-out has
   passed. Between polls the UART keeps moving and the watchdog stays quiet. */
static inline int16_t wait_clock(uint8_t level) {
  /* The clock pin reads low when the clock is asserted. */
  const uint8_t want = level ? 0 : _BV(PIN_CLOCK);
  const uint32_t start = board_ticks();
  for (;;) {
    for (uint8_t i = 0; i < POLLS_PER_CHECK; ++i) {
      const uint8_t pins = PIND;
      if ((pins & _BV(PIN_CLOCK)) == want) return lines_of(pins);
      /* A received byte is taken at once: a clock too fast for any wait to
         run out its polls would otherwise leave the UART unserviced for a
         whole exchange, and it holds only two bytes. */
      if (UCSR0A & _BV(RXC0)) serial_poll();
    }
    wdt_reset();
    serial_poll();
    if (board_ticks() - start >= level_timeout_ticks) return -1;
  }
}

int8_t wire_send_byte(uint8_t byte) {
  put_data(0);
  for (uint8_t bit = 0; bit < 8; ++bit) {
    if (wait_clock(0) < 0) {
      put_data(1);
      return -1;
    }
    put_data((byte >> bit) & 1);
    if (wait_clock(1) < 0) {
      put_data(1);
      return -1;
    }
  }
  put_data(1);
  return 0;
}

int16_t wire_receive_byte(void) {
  uint8_t byte = 0;
  for (uint8_t bit = 0; bit < 8; ++bit) {
    if (wait_clock(0) < 0) return -1;
    const int16_t lines = wait_clock(1);
    if (lines < 0) return -1;
    byte = (uint8_t)((byte >> 1) | ((lines & BRIDGE_LEVEL_DATA_IN) ? 0x80 : 0));
  }
  return byte;
}

struct wire_result wire_exchange(const uint8_t* send, uint8_t send_count, uint8_t* reply,
                                 uint8_t reply_count) {
  struct wire_result result = {BRIDGE_STATUS_OK, 0, 0};
  const uint8_t sreg = SREG;
  cli();
  for (; result.sent < send_count; ++result.sent) {
    if (wire_send_byte(send[result.sent]) < 0) {
      result.status = BRIDGE_STATUS_SEND_TIMEOUT;
      SREG = sreg;
      return result;
    }
  }
  /* The monitor clocks its reply without waiting: no pause before it. */
  for (; result.received < reply_count; ++result.received) {
    const int16_t byte = wire_receive_byte();
    if (byte < 0) {
      result.status = BRIDGE_STATUS_RECEIVE_TIMEOUT;
      break;
    }
    reply[result.received] = (uint8_t)byte;
  }
  SREG = sreg;
  return result;
}

struct wire_watch wire_watch(uint16_t window_ms, uint8_t data_out) {
  struct wire_watch watch = {0, 0, 0, 0, 0};
  const uint32_t window = (uint32_t)window_ms * 1000UL * TICKS_PER_US;
  const uint8_t sreg = SREG;
  cli();
  put_data(data_out);
  const uint32_t start = board_ticks();
  uint8_t before = PIND & INPUT_PINS;
  uint32_t elapsed;
  do {
    for (uint8_t i = 0; i < POLLS_PER_CHECK; ++i) {
      const uint8_t pins = PIND & INPUT_PINS;
      const uint8_t changed = pins ^ before;
      if (changed) {
        if (changed & _BV(PIN_CLOCK)) ++watch.clock_edges;
        if (changed & _BV(PIN_DATA_IN)) ++watch.data_in_edges;
        before = pins;
      }
    }
    watch.polls += POLLS_PER_CHECK;
    wdt_reset();
    serial_poll();
    elapsed = board_ticks() - start;
  } while (elapsed < window);
  put_data(1);
  SREG = sreg;
  watch.levels = (uint8_t)(lines_of(before) | (data_out ? BRIDGE_LEVEL_DATA_OUT : 0));
  watch.window_us = elapsed / TICKS_PER_US;
  return watch;
}
