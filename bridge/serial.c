// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/wdt.h>

#include "protocol.h"

/* Powers of two, so the 8-bit indices wrap by masking. The receive ring only
   has to bridge the time until the frame parser takes the bytes; the transmit
   ring holds the frames a run streams while its next exchange goes on. */
#define RX_SIZE 128
#define TX_SIZE 128

static volatile uint8_t rx_ring[RX_SIZE];
static volatile uint8_t rx_head, rx_tail;
static volatile uint8_t tx_ring[TX_SIZE];
static volatile uint8_t tx_head, tx_tail;
static volatile uint8_t tx_unfinished; /* a byte went to the UART since the last flush */
static uint16_t frame_crc;

void serial_init(void) {
  /* Double speed with UBRR 1: exactly 1,000,000 baud at 16 MHz. */
  UCSR0A = _BV(U2X0);
  UBRR0 = 1;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
  UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

/* A byte that finds the ring full is lost; its frame then fails its CRC and
   the host sends it again. */
static inline void rx_store(uint8_t byte) {
  const uint8_t next = (uint8_t)((rx_head + 1) & (RX_SIZE - 1));
  if (next == rx_tail) return;
  rx_ring[rx_head] = byte;
  rx_head = next;
}

ISR(USART_RX_vect) { rx_store(UDR0); }

/* Clears the transmit-complete flag with each byte, so that it means "all
   sent" when serial_flush looks at it. */
static inline void tx_next(void) {
  UCSR0A = _BV(U2X0) | _BV(TXC0);
  UDR0 = tx_ring[tx_tail];
  tx_unfinished = 1;
  tx_tail = (uint8_t)((tx_tail + 1) & (TX_SIZE - 1));
}

ISR(USART_UDRE_vect) {
  if (tx_tail == tx_head) {
    UCSR0B &= (uint8_t)~_BV(UDRIE0);
    return;
  }
  tx_next();
}

void serial_poll(void) {
  if (UCSR0A & _BV(RXC0)) rx_store(UDR0);
  if ((UCSR0A & _BV(UDRE0)) && tx_tail != tx_head) tx_next();
}

void serial_flush(void) {
  while (tx_tail != tx_head) {
    if (!(SREG & _BV(SREG_I))) serial_poll();
    wdt_reset();
  }
  if (!tx_unfinished) return;
  while (!(UCSR0A & _BV(TXC0))) wdt_reset();
  tx_unfinished = 0;
}

int16_t serial_get(void) {
  if (rx_tail == rx_head) return -1;
  const uint8_t byte = rx_ring[rx_tail];
  rx_tail = (uint8_t)((rx_tail + 1) & (RX_SIZE - 1));
  return byte;
}

uint8_t serial_idle(void) { return rx_tail == rx_head && tx_tail == tx_head; }

static void put(uint8_t byte) {
  const uint8_t next = (uint8_t)((tx_head + 1) & (TX_SIZE - 1));
  while (next == tx_tail) {
    /* Full: with interrupts on the UDRE interrupt drains it, else we do. */
    if (!(SREG & _BV(SREG_I))) serial_poll();
    wdt_reset();
  }
  tx_ring[tx_head] = byte;
  tx_head = next;
  UCSR0B |= _BV(UDRIE0);
}

void frame_begin(uint8_t type, uint8_t length) {
  put(BRIDGE_SYNC);
  frame_crc = BRIDGE_CRC_INIT;
  frame_byte(type);
  frame_byte(length);
}

void frame_byte(uint8_t byte) {
  frame_crc = bridge_crc_update(frame_crc, byte);
  put(byte);
}

void frame_u32(uint32_t value) {
  for (uint8_t i = 0; i < 4; ++i) {
    frame_byte((uint8_t)value);
    value >>= 8;
  }
}

void frame_end(void) {
  put((uint8_t)(frame_crc >> 8));
  put((uint8_t)frame_crc);
}
