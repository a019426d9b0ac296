// SPDX-License-Identifier: GPL-2.0-or-later
/* The bridge board's framed protocol over its USB serial link: frame types,
   payload limits and the frame CRC. Plain C, shared by the board's firmware
   and the host's bridge link. Frame: 0xA5 TYPE LEN PAYLOAD[LEN] CRC_HI CRC_LO. */
#ifndef FQ36_BRIDGE_PROTOCOL_H
#define FQ36_BRIDGE_PROTOCOL_H

#include <stdint.h>

#define BRIDGE_SYNC 0xA5
#define BRIDGE_FRAME_OVERHEAD 5 /* sync, type, length, two CRC bytes */
#define BRIDGE_MAX_PAYLOAD 255
#define BRIDGE_BAUD 1000000UL
#define BRIDGE_FRAME_TIMEOUT_MS 20 /* a frame not complete by then is dropped */

#define BRIDGE_PROTO 1
#define BRIDGE_FW_MAJOR 1
#define BRIDGE_FW_MINOR 2

/* Requests (host to board); each reply is the request's type | BRIDGE_REPLY. */
#define BRIDGE_HELLO 0x01
#define BRIDGE_SETTINGS 0x02
#define BRIDGE_EXCHANGE 0x03
#define BRIDGE_RUN 0x04
#define BRIDGE_WATCH 0x05
#define BRIDGE_PING 0x06    /* capability BRIDGE_CAP_PING */
#define BRIDGE_CAPTURE 0x07 /* capability BRIDGE_CAP_CAPTURE, as EDGES */
#define BRIDGE_EDGES 0x08
#define BRIDGE_REPLY 0x80
/* Unsolicited (board to host). */
#define BRIDGE_BOOT 0x80
#define BRIDGE_ALIVE 0xFE /* capability BRIDGE_CAP_ALIVE */
#define BRIDGE_ERROR 0xFF

/* HELLO and BOOT payload: proto, fw_major, fw_minor, caps, max_payload, f_cpu_mhz. */
#define BRIDGE_HELLO_LENGTH 6
#define BRIDGE_CAP_RUN 0x01
#define BRIDGE_CAP_WATCH 0x02
#define BRIDGE_CAP_PING 0x04
#define BRIDGE_CAP_CAPTURE 0x08
#define BRIDGE_CAP_ALIVE 0x10
/* What this firmware offers. */
#define BRIDGE_CAPS \
  (BRIDGE_CAP_RUN | BRIDGE_CAP_WATCH | BRIDGE_CAP_PING | BRIDGE_CAP_CAPTURE | BRIDGE_CAP_ALIVE)

/* SETTINGS: level_timeout_us u32, the longest wait for one clock level. */
#define BRIDGE_LEVEL_TIMEOUT_MIN_US 1UL
#define BRIDGE_LEVEL_TIMEOUT_MAX_US 60000000UL
#define BRIDGE_LEVEL_TIMEOUT_DEFAULT_US 100000UL

/* EXCHANGE: send_count, send bytes, reply_count. Reply: status, sent, received, bytes. */
#define BRIDGE_SEND_MAX 32
#define BRIDGE_RECEIVE_MAX 32
#define BRIDGE_STATUS_OK 0
#define BRIDGE_STATUS_SEND_TIMEOUT 1    /* while sending byte number `sent` */
#define BRIDGE_STATUS_RECEIVE_TIMEOUT 2 /* while receiving byte number `received` */

/* RUN: count, then count x {send_count, send bytes, reply_count}. */
#define BRIDGE_RUN_MAX 64

/* WATCH: window_ms u16, data_out u8. Reply: levels, clock_edges u32,
   data_in_edges u32, polls u32, window_us u32 (17 bytes). */
#define BRIDGE_WATCH_MAX_MS 2000
#define BRIDGE_WATCH_REPLY_LENGTH 17
#define BRIDGE_LEVEL_DATA_OUT 0x01
#define BRIDGE_LEVEL_CLOCK 0x02
#define BRIDGE_LEVEL_DATA_IN 0x04

/* PING: a tag of 0 to BRIDGE_PING_MAX bytes, echoed at once. */
#define BRIDGE_PING_MAX 16

/* ALIVE: no payload; sent every BRIDGE_ALIVE_EVERY_MS while the board works
   on an exchange, a run or a watch, so that a long wait on the monitor is
   told from a board that stopped. */
#define BRIDGE_ALIVE_EVERY_MS 250

/* CAPTURE: on u8 (0 or 1); reply: on. While on, every exchange records each
   clock edge and each change of data out, up to BRIDGE_EVENTS_MAX, as
   (ticks u16, levels u8); the record lasts until the next exchange.
   EDGES: first u16; reply: count u16, cut u8, start u32 (the board's ticks
   as the exchange began), then up to BRIDGE_EDGES_PER_REPLY events from
   `first` on, each ticks u16 (the low half of the board's 0.5 us ticks),
   levels u8. */
#define BRIDGE_EVENTS_MAX 160
#define BRIDGE_EDGES_PER_REPLY 80
#define BRIDGE_EDGES_HEAD 7
#define BRIDGE_TICKS_PER_US 2

/* ERROR payload: code, the request's type. */
#define BRIDGE_ERROR_LENGTH 1 /* bad length or payload */
#define BRIDGE_ERROR_TYPE 2   /* unknown type */
#define BRIDGE_ERROR_BUSY 3

/* CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final xor)
   over TYPE, LEN and PAYLOAD; a byte at a time without a table, which keeps
   the board's flash small. "123456789" gives 0x29B1. */
#define BRIDGE_CRC_INIT 0xFFFFu

static inline uint16_t bridge_crc_update(uint16_t crc, uint8_t byte) {
  crc = (uint16_t)((crc >> 8) | (crc << 8));
  crc ^= byte;
  crc ^= (uint16_t)((crc & 0xFFu) >> 4);
  crc ^= (uint16_t)(crc << 12);
  crc ^= (uint16_t)((crc & 0xFFu) << 5);
  return crc;
}

static inline uint16_t bridge_crc(const uint8_t* bytes, uint16_t count) {
  uint16_t crc = BRIDGE_CRC_INIT;
  for (uint16_t i = 0; i < count; ++i) crc = bridge_crc_update(crc, bytes[i]);
  return crc;
}

#endif
