// SPDX-License-Identifier: GPL-2.0-or-later
/* The USB-serial side: the UART at 1 Mbaud with receive and transmit rings,
   serviced by interrupts or, while they are off, by serial_poll, and the
   framing of replies. */
#ifndef FQ36_BRIDGE_SERIAL_H
#define FQ36_BRIDGE_SERIAL_H

#include <stdint.h>

void serial_init(void);
/* The next received byte, or -1. */
int16_t serial_get(void);
/* Moves bytes between the UART and the rings; for loops that run with
   interrupts off, so a reply streams out and a request is kept meanwhile. */
void serial_poll(void);
uint8_t serial_idle(void); /* nothing received and nothing left to send */
/* Returns once every byte queued has left the UART. */
void serial_flush(void);

/* One frame out: begin with its type and payload length, then the payload's
   bytes, then end (which appends the CRC). */
void frame_begin(uint8_t type, uint8_t length);
void frame_byte(uint8_t byte);
void frame_u32(uint32_t value);
void frame_end(void);

#endif
