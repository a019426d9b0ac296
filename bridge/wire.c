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

/* One reading of both inputs in the same instant, made uniform: bit set means
   asserted (the level shifter inverts, so asserted reads TTL low). */
static inline uint8_t read_lines(void) {
  const uint8_t pins = (uint8_t)~PIND;
  return (uint8_t)(((pins >> PIN_CLOCK) & 1) ? BRIDGE_LEVEL_CLOCK : 0) |
         (uint8_t)(((pins >> PIN_DATA_IN) & 1) ? BRIDGE_LEVEL_DATA_IN : 0);
}

static inline void put_data(uint8_t asserted) {
  if (asserted)
    PORTD &= (uint8_t)~_BV(PIN_DATA_OUT);
  else
    PORTD |= _BV(PIN_DATA_OUT);
}

/* Polls until the clock shows the wanted level: the reading that showed it,
   or -1 once the level time-out has passed. Each poll also keeps the UART
   moving and the watchdog quiet. */
static int16_t wait_clock(uint8_t level) {
  const uint32_t start = board_ticks();
  for (;;) {
    const uint8_t lines = read_lines();
    if (((lines & BRIDGE_LEVEL_CLOCK) != 0) == level) return lines;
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
  uint8_t before = read_lines();
  uint8_t lines = before;
  uint32_t elapsed;
  do {
    lines = read_lines();
    const uint8_t changed = lines ^ before;
    if (changed & BRIDGE_LEVEL_CLOCK) ++watch.clock_edges;
    if (changed & BRIDGE_LEVEL_DATA_IN) ++watch.data_in_edges;
    before = lines;
    ++watch.polls;
    wdt_reset();
    serial_poll();
    elapsed = board_ticks() - start;
  } while (elapsed < window);
  put_data(1);
  SREG = sreg;
  watch.levels = (uint8_t)(lines | (data_out ? BRIDGE_LEVEL_DATA_OUT : 0));
  watch.window_us = elapsed / TICKS_PER_US;
  return watch;
}
