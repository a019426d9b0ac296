// SPDX-License-Identifier: GPL-2.0-or-later
/* The USB-serial side: the UART at 1 Mbaud with receive and transmit rings,
   serviced by interrupts or, while they are off, by serial_poll, and the
   framing of replies. */
#ifndef FQ36_BRIDGE_SERIAL_H
#define FQ36_BRIDGE_SERIAL_H

#include <avr/io.h>
#include <stdint.h>

/* Powers of two, so the 8-bit indices wrap by masking. The receive ring only
   has to bridge the time until the frame parser takes the bytes; the transmit
   ring holds the frames a run streams while its next exchange goes on. */
#define SERIAL_RX_SIZE 128
#define SERIAL_TX_SIZE 128

/* The rings, here so that the wire's loops can move bytes inline. */
extern volatile uint8_t serial_rx_ring[SERIAL_RX_SIZE];
extern volatile uint8_t serial_rx_head, serial_rx_tail;
extern volatile uint8_t serial_tx_ring[SERIAL_TX_SIZE];
extern volatile uint8_t serial_tx_head, serial_tx_tail;
extern volatile uint8_t serial_tx_unfinished; /* a byte went to the UART since the last flush */

void serial_init(void);
/* The next received byte, or -1. */
int16_t serial_get(void);

/* A byte that finds the ring full is lost; its frame then fails its CRC and
   the host sends it again. */
static inline __attribute__((always_inline)) void serial_rx_store(uint8_t byte) {
  const uint8_t head = serial_rx_head;
  const uint8_t next = (uint8_t)((head + 1) & (SERIAL_RX_SIZE - 1));
  if (next == serial_rx_tail) return;
  serial_rx_ring[head] = byte;
  serial_rx_head = next;
}

/* Clears the transmit-complete flag with each byte, so that it means "all
   sent" when serial_flush looks at it. */
static inline void serial_tx_next(void) {
  const uint8_t tail = serial_tx_tail;
  UCSR0A = _BV(U2X0) | _BV(TXC0);
  UDR0 = serial_tx_ring[tail];
  serial_tx_unfinished = 1;
  serial_tx_tail = (uint8_t)((tail + 1) & (SERIAL_TX_SIZE - 1));
}

/* A received byte into its ring: for loops that run with interrupts off. */
static inline __attribute__((always_inline)) void serial_poll_rx(void) {
  if (UCSR0A & _BV(RXC0)) serial_rx_store(UDR0);
}

/* Moves bytes between the UART and the rings; for loops that run with
   interrupts off, so a reply streams out and a request is kept meanwhile. */
static inline void serial_poll(void) {
  const uint8_t status = UCSR0A;
  if (status & _BV(RXC0)) serial_rx_store(UDR0);
  if ((status & _BV(UDRE0)) && serial_tx_tail != serial_tx_head) serial_tx_next();
}

/* A whole frame of `count` bytes into the transmit ring, from loops that run
   with interrupts off; none when it has no room for all of it, so a frame
   is never torn. */
static inline __attribute__((always_inline)) void serial_queue(const uint8_t* bytes,
                                                               uint8_t count) {
  uint8_t head = serial_tx_head;
  if ((uint8_t)((serial_tx_tail - head - 1) & (SERIAL_TX_SIZE - 1)) < count) return;
  for (uint8_t i = 0; i < count; ++i) {
    serial_tx_ring[head] = bytes[i];
    head = (uint8_t)((head + 1) & (SERIAL_TX_SIZE - 1));
  }
  serial_tx_head = head;
  UCSR0B |= _BV(UDRIE0);
}

uint8_t serial_idle(void); /* nothing received and nothing left to send */
/* Returns once every byte queued has left the UART. */
void serial_flush(void);

/* One frame out: begin with its type and payload length, then the payload's
   bytes, then end (which appends the CRC). */
void frame_begin(uint8_t type, uint8_t length);
void frame_byte(uint8_t byte);
void frame_u16(uint16_t value);
void frame_u32(uint32_t value);
void frame_end(void);

#endif
