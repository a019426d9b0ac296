// SPDX-License-Identifier: GPL-2.0-or-later
#include "board.h"

#include <avr/interrupt.h>
#include <avr/wdt.h>

/* The heartbeat wakes the idle loop every 4 ms: the frame time-out and the
   watchdog are looked at then. */
#define HEARTBEAT_TICKS (4000U * TICKS_PER_US)

static volatile uint16_t ticks_high;

/* A watchdog reset leaves the watchdog running at its shortest period; it
   must be stopped before the C start-up code could outlast it. */
void board_early(void) __attribute__((naked, used, section(".init3")));
void board_early(void) {
  MCUSR = 0;
  wdt_disable();
}

ISR(TIMER1_OVF_vect) { ++ticks_high; }

ISR(TIMER1_COMPB_vect) { OCR1B += HEARTBEAT_TICKS; }

void board_init(void) {
  /* Data out is driven from the start, at rest (asserted: TTL low). */
  PORTD &= (uint8_t)~_BV(PIN_DATA_OUT);
  DDRD |= _BV(PIN_DATA_OUT);
  /* The level shifter's outputs drive both inputs: no pull-ups. */
  DDRD &= (uint8_t) ~(_BV(PIN_CLOCK) | _BV(PIN_DATA_IN));

  TCCR1A = 0;
  TCCR1B = _BV(CS11);
  OCR1B = HEARTBEAT_TICKS;
  TIFR1 = _BV(TOV1) | _BV(OCF1B);
  TIMSK1 = _BV(TOIE1) | _BV(OCIE1B);
  wdt_enable(WDTO_250MS);
}

uint32_t board_ticks(void) {
  const uint8_t sreg = SREG;
  cli();
  uint16_t low = TCNT1;
  /* An overflow not yet counted (interrupts off, or pending): count it here
     and read again, so the low half belongs to the new high half. */
  if (TIFR1 & _BV(TOV1)) {
    TIFR1 = _BV(TOV1);
    ++ticks_high;
    low = TCNT1;
  }
  const uint32_t ticks = ((uint32_t)ticks_high << 16) | low;
  SREG = sreg;
  return ticks;
}
