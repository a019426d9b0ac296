// SPDX-License-Identifier: GPL-2.0-or-later
/* fq36bridge: the bridge board's firmware. Takes framed requests from the
   host over USB serial, runs the monitor link's exchanges next to the pins
   and frames the answers back. */
#include <avr/interrupt.h>
#include <avr/sleep.h>
#include <avr/wdt.h>
#include <string.h>

#include "board.h"
#include "protocol.h"
#include "serial.h"
#include "wire.h"

#define FRAME_TIMEOUT_TICKS (BRIDGE_FRAME_TIMEOUT_MS * 1000UL * TICKS_PER_US)

/* The frame being received: from its sync byte on, kept whole so that after
   a bad CRC the hunt can resume at the byte after that sync. */
static uint8_t frame[BRIDGE_MAX_PAYLOAD + BRIDGE_FRAME_OVERHEAD];
static uint16_t frame_length;
static uint32_t frame_started;

static void send_hello(uint8_t type) {
  frame_begin(type, BRIDGE_HELLO_LENGTH);
  frame_byte(BRIDGE_PROTO);
  frame_byte(BRIDGE_FW_MAJOR);
  frame_byte(BRIDGE_FW_MINOR);
  frame_byte(BRIDGE_CAPS);
  frame_byte(BRIDGE_MAX_PAYLOAD);
  frame_byte((uint8_t)(F_CPU / 1000000UL));
  frame_end();
}

static void send_error(uint8_t code, uint8_t type) {
  frame_begin(BRIDGE_ERROR, 2);
  frame_byte(code);
  frame_byte(type);
  frame_end();
}

static uint32_t u32_at(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* One exchange of a request at p (send_count, bytes, reply_count), checked
   against the payload's end; its length, or 0 when it does not fit. */
static uint8_t exchange_length(const uint8_t* p, const uint8_t* end) {
  if (end - p < 2) return 0;
  const uint8_t send_count = p[0];
  if (send_count < 1 || send_count > BRIDGE_SEND_MAX) return 0;
  if (end - p < send_count + 2) return 0;
  if (p[send_count + 1] > BRIDGE_RECEIVE_MAX) return 0;
  return (uint8_t)(send_count + 2);
}

static uint8_t run_exchange(const uint8_t* p) {
  uint8_t reply[BRIDGE_RECEIVE_MAX];
  const uint8_t send_count = p[0];
  const struct wire_result r = wire_exchange(p + 1, send_count, reply, p[send_count + 1]);
  frame_begin(BRIDGE_EXCHANGE | BRIDGE_REPLY, (uint8_t)(3 + r.received));
  frame_byte(r.status);
  frame_byte(r.sent);
  frame_byte(r.received);
  for (uint8_t i = 0; i < r.received; ++i) frame_byte(reply[i]);
  frame_end();
  if (r.status != BRIDGE_STATUS_OK) board_led_error();
  return r.status;
}

static void handle_exchange(const uint8_t* payload, uint8_t length) {
  /* An empty payload measures 0 as well: refused, not read from the CRC. */
  const uint8_t measured = exchange_length(payload, payload + length);
  if (measured == 0 || measured != length) {
    send_error(BRIDGE_ERROR_LENGTH, BRIDGE_EXCHANGE);
    return;
  }
  run_exchange(payload);
}

/* The whole run is checked before its first exchange: a bad one is refused,
   never half done. */
static void handle_run(const uint8_t* payload, uint8_t length) {
  const uint8_t* end = payload + length;
  const uint8_t count = length ? payload[0] : 0;
  uint8_t ok = count >= 1 && count <= BRIDGE_RUN_MAX;
  const uint8_t* p = payload + 1;
  for (uint8_t i = 0; ok && i < count; ++i) {
    const uint8_t n = exchange_length(p, end);
    if (n == 0) ok = 0;
    p += n;
  }
  if (!ok || p != end) {
    send_error(BRIDGE_ERROR_LENGTH, BRIDGE_RUN);
    return;
  }
  uint8_t done = 0;
  p = payload + 1;
  while (done < count) {
    const uint8_t status = run_exchange(p);
    ++done;
    if (status != BRIDGE_STATUS_OK) break;
    /* Each report is out before the next exchange begins: a reset can then
       leave only the exchange in flight unknown, never one already done. */
    serial_flush();
    p += p[0] + 2;
  }
  frame_begin(BRIDGE_RUN | BRIDGE_REPLY, 1);
  frame_byte(done);
  frame_end();
}

static void handle_settings(const uint8_t* payload, uint8_t length) {
  const uint32_t us = length == 4 ? u32_at(payload) : 0;
  if (us < BRIDGE_LEVEL_TIMEOUT_MIN_US || us > BRIDGE_LEVEL_TIMEOUT_MAX_US) {
    send_error(BRIDGE_ERROR_LENGTH, BRIDGE_SETTINGS);
    return;
  }
  wire_set_level_timeout_us(us);
  frame_begin(BRIDGE_SETTINGS | BRIDGE_REPLY, 4);
  frame_u32(wire_level_timeout_us());
  frame_end();
}

static void handle_watch(const uint8_t* payload, uint8_t length) {
  const uint16_t window_ms = length == 3 ? (uint16_t)(payload[0] | payload[1] << 8) : 0;
  if (window_ms < 1 || window_ms > BRIDGE_WATCH_MAX_MS || payload[2] > 1) {
    send_error(BRIDGE_ERROR_LENGTH, BRIDGE_WATCH);
    return;
  }
  const struct wire_watch w = wire_watch(window_ms, payload[2]);
  frame_begin(BRIDGE_WATCH | BRIDGE_REPLY, BRIDGE_WATCH_REPLY_LENGTH);
  frame_byte(w.levels);
  frame_u32(w.clock_edges);
  frame_u32(w.data_in_edges);
  frame_u32(w.polls);
  frame_u32(w.window_us);
  frame_end();
}

static void handle_ping(const uint8_t* payload, uint8_t length) {
  if (length > BRIDGE_PING_MAX) {
    send_error(BRIDGE_ERROR_LENGTH, BRIDGE_PING);
    return;
  }
  frame_begin(BRIDGE_PING | BRIDGE_REPLY, length);
  for (uint8_t i = 0; i < length; ++i) frame_byte(payload[i]);
  frame_end();
}

static void handle_capture(const uint8_t* payload, uint8_t length) {
  if (length != 1 || payload[0] > 1) {
    send_error(BRIDGE_ERROR_LENGTH, BRIDGE_CAPTURE);
    return;
  }
  wire_set_recording(payload[0]);
  frame_begin(BRIDGE_CAPTURE | BRIDGE_REPLY, 1);
  frame_byte(wire_recording());
  frame_end();
}

static void handle_edges(const uint8_t* payload, uint8_t length) {
  const uint16_t first = length == 2 ? (uint16_t)(payload[0] | payload[1] << 8) : 0xFFFF;
  const uint16_t count = wire_events();
  if (first > count) {
    send_error(BRIDGE_ERROR_LENGTH, BRIDGE_EDGES);
    return;
  }
  uint16_t n = count - first;
  if (n > BRIDGE_EDGES_PER_REPLY) n = BRIDGE_EDGES_PER_REPLY;
  frame_begin(BRIDGE_EDGES | BRIDGE_REPLY, (uint8_t)(BRIDGE_EDGES_HEAD + 3 * n));
  frame_u16(count);
  frame_byte(wire_events_cut());
  frame_u32(wire_events_start());
  for (uint16_t i = first; i < first + n; ++i) {
    uint16_t ticks;
    uint8_t levels;
    wire_event(i, &ticks, &levels);
    frame_u16(ticks);
    frame_byte(levels);
  }
  frame_end();
}

static void handle(uint8_t type, const uint8_t* payload, uint8_t length) {
  switch (type) {
    case BRIDGE_PING:
      handle_ping(payload, length);
      break;
    case BRIDGE_CAPTURE:
      handle_capture(payload, length);
      break;
    case BRIDGE_EDGES:
      handle_edges(payload, length);
      break;
    case BRIDGE_HELLO:
      if (length != 0)
        send_error(BRIDGE_ERROR_LENGTH, type);
      else
        send_hello(BRIDGE_HELLO | BRIDGE_REPLY);
      break;
    case BRIDGE_SETTINGS:
      handle_settings(payload, length);
      break;
    case BRIDGE_EXCHANGE:
      handle_exchange(payload, length);
      break;
    case BRIDGE_RUN:
      handle_run(payload, length);
      break;
    case BRIDGE_WATCH:
      handle_watch(payload, length);
      break;
    default:
      send_error(BRIDGE_ERROR_TYPE, type);
      break;
  }
}

/* Drops the first `count` bytes of the frame buffer and hunts the rest for
   the next sync byte; what follows it starts a new frame now. */
static void drop(uint16_t count) {
  while (count < frame_length && frame[count] != BRIDGE_SYNC) ++count;
  frame_length -= count;
  memmove(frame, frame + count, frame_length);
  frame_started = board_ticks();
}

/* True when the buffer begins with a whole frame whose CRC holds; a whole
   frame whose CRC fails is dropped up to its sync byte and the hunt goes on. */
static uint8_t frame_complete(void) {
  while (frame_length >= 3) {
    const uint16_t whole = frame[2] + BRIDGE_FRAME_OVERHEAD;
    if (frame_length < whole) return 0;
    const uint16_t crc = (uint16_t)(frame[whole - 2] << 8 | frame[whole - 1]);
    if (bridge_crc(frame + 1, (uint16_t)(whole - 3)) == crc) return 1;
    board_led_error();
    drop(1);
  }
  return 0;
}

static void take(uint8_t byte) {
  if (frame_length == 0) {
    if (byte != BRIDGE_SYNC) return;
    frame_started = board_ticks();
  }
  frame[frame_length++] = byte;
}

/* Sleeps until the next interrupt (a byte, the heartbeat) when there is
   nothing to do; the check and the sleep cannot be split by an interrupt. */
static void idle(void) {
  cli();
  if (serial_idle()) {
    sleep_enable();
    sei();
    sleep_cpu();
    sleep_disable();
  }
  sei();
}

int main(void) {
  board_init();
  wire_init();
  serial_init();
  set_sleep_mode(SLEEP_MODE_IDLE);
  sei();
  send_hello(BRIDGE_BOOT);
  for (;;) {
    wdt_reset();
    const int16_t byte = serial_get();
    if (byte >= 0) {
      take((uint8_t)byte);
    } else if (frame_length && board_ticks() - frame_started >= FRAME_TIMEOUT_TICKS) {
      drop(1);
    }
    if (frame_complete()) {
      board_led(1);
      handle(frame[1], frame + 3, frame[2]);
      board_led(0);
      drop(frame[2] + BRIDGE_FRAME_OVERHEAD);
    } else if (byte < 0) {
      idle();
    }
  }
}
