// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial.h"

#include <avr/interrupt.h>
#include <avr/wdt.h>

#include "protocol.h"

// Moves bytes between the UART and two rings, and wraps replies in frames closed by a CRC. The
// receive path advances the receive head and serial_get its tail; put advances the transmit head
// and the UDRE interrupt or serial_poll its tail. Equal indices mean an empty ring, so one slot
// stays unused and 128 slots hold 127 bytes. frame_begin must come first, since frame_byte and
// frame_end work on the frame_crc it resets.
volatile uint8_t serial_rx_ring[SERIAL_RX_SIZE];
volatile uint8_t serial_rx_head, serial_rx_tail;
volatile uint8_t serial_tx_ring[SERIAL_TX_SIZE];
volatile uint8_t serial_tx_head, serial_tx_tail;
volatile uint8_t serial_tx_unfinished;
static uint16_t frame_crc;

void serial_init(void) {
  /* Double speed with UBRR 1: exactly 1,000,000 baud at 16 MHz. */
  UCSR0A = _BV(U2X0);
  UBRR0 = 1;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
  UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

ISR(USART_RX_vect) { serial_rx_store(UDR0); }

ISR(USART_UDRE_vect) {
  // The interrupt would fire again at once while the data register stays empty, so it is switched
  // off here; queuing a byte switches it on again.
  if (serial_tx_tail == serial_tx_head) {
    UCSR0B &= (uint8_t)~_BV(UDRIE0);
    return;
  }
  serial_tx_next();
}

void serial_flush(void) {
  while (serial_tx_tail != serial_tx_head) {
    if (!(SREG & _BV(SREG_I))) serial_poll();
    wdt_reset();
  }
  // TXC0 is set by a finished transmission, so with nothing sent since reset the wait below would
  // never end.
  if (!serial_tx_unfinished) return;
  while (!(UCSR0A & _BV(TXC0))) {
    if (!(SREG & _BV(SREG_I))) serial_poll_rx();
    wdt_reset();
  }
  serial_tx_unfinished = 0;
}

int16_t serial_get(void) {
  if (serial_rx_tail == serial_rx_head) return -1;
  const uint8_t byte = serial_rx_ring[serial_rx_tail];
  serial_rx_tail = (uint8_t)((serial_rx_tail + 1) & (SERIAL_RX_SIZE - 1));
  return byte;
}

uint8_t serial_idle(void) {
  return serial_rx_tail == serial_rx_head && serial_tx_tail == serial_tx_head;
}

static void put(uint8_t byte) {
  const uint8_t next = (uint8_t)((serial_tx_head + 1) & (SERIAL_TX_SIZE - 1));
  while (next == serial_tx_tail) {
    /* Full: with interrupts on the UDRE interrupt drains it, else we do. */
    if (!(SREG & _BV(SREG_I))) serial_poll();
    wdt_reset();
  }
  serial_tx_ring[serial_tx_head] = byte;
  serial_tx_head = next;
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

// Low byte first: 0x1234 goes out as 34 12, whereas frame_end sends the CRC high byte first.
void frame_u16(uint16_t value) {
  frame_byte((uint8_t)value);
  frame_byte((uint8_t)(value >> 8));
}

void frame_u32(uint32_t value) {
  frame_u16((uint16_t)value);
  frame_u16((uint16_t)(value >> 16));
}

void frame_end(void) {
  put((uint8_t)(frame_crc >> 8));
  put((uint8_t)frame_crc);
}
