// SPDX-License-Identifier: GPL-2.0-or-later
/* The board's hardware: pins through the MAX3232, the free-running
   half-microsecond timer, the watchdog and the LED. ATmega328P at 16 MHz. */
#ifndef FQ36_BRIDGE_BOARD_H
#define FQ36_BRIDGE_BOARD_H

#include <avr/io.h>
#include <stdint.h>

/* D2 drives the PC's data line (T1IN), D3 reads the monitor's clock (R1OUT),
   D4 its data (R2OUT). The MAX3232 inverts: an asserted line is TTL low. */
#define PIN_DATA_OUT PD2
#define PIN_CLOCK PD3
#define PIN_DATA_IN PD4
/* D13, the board's own LED: lit while a request is worked, flashing after
   a failed exchange or a frame that failed its CRC. */
#define PIN_LED PB5

/* Timer1 at clk/8: two ticks a microsecond, 16 bits extended in software,
   for the recording's stamps and the watch's milliseconds; OCR1B times the
   idle heartbeat. The level time-out of the wire's waits runs on Timer2
   (wire.c). */
#define TICKS_PER_US 2UL

extern volatile uint16_t board_ticks_high;

void board_init(void);
/* Ticks since reset; correct in or out of interrupts as long as it is called,
   or board_count_overflow is, at least every 32 ms (every wait does). */
uint32_t board_ticks(void);

/* An overflow of Timer1 that its interrupt could not count (interrupts off). */
static inline __attribute__((always_inline)) void board_count_overflow(void) {
  if (TIFR1 & _BV(TOV1)) {
    TIFR1 = _BV(TOV1);
    ++board_ticks_high;
  }
}

static inline void board_led(uint8_t on) {
  if (on)
    PORTB |= _BV(PIN_LED);
  else
    PORTB &= (uint8_t)~_BV(PIN_LED);
}
/* Flashes the LED for about a second (the heartbeat keeps it going). */
void board_led_error(void);

#endif
