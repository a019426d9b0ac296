// SPDX-License-Identifier: GPL-2.0-or-later
/* The board's hardware: pins through the MAX3232, the free-running
   microsecond timer, and the watchdog. ATmega328P at 16 MHz. */
#ifndef FQ36_BRIDGE_BOARD_H
#define FQ36_BRIDGE_BOARD_H

#include <avr/io.h>
#include <stdint.h>

/* D2 drives the PC's data line (T1IN), D3 reads the monitor's clock (R1OUT),
   D4 its data (R2OUT). The MAX3232 inverts: an asserted line is TTL low. */
#define PIN_DATA_OUT PD2
#define PIN_CLOCK PD3
#define PIN_DATA_IN PD4

/* Timer1 at clk/8: two ticks a microsecond, 16 bits extended in software. */
#define TICKS_PER_US 2UL

void board_init(void);
/* Ticks since reset; correct in or out of interrupts as long as it is called
   at least every 32 ms (every wait and the idle heartbeat do). */
uint32_t board_ticks(void);

#endif
