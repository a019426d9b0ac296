// SPDX-License-Identifier: GPL-2.0-or-later
#include "board.h"

#include <avr/interrupt.h>
#include <avr/wdt.h>

/* The heartbeat wakes the idle loop every 4 ms: the frame time-out and the
   LED are looked at then. */
#define HEARTBEAT_TICKS (4000U * TICKS_PER_US)
/* Heartbeats between two toggles of a flashing LED, and toggles in all. */
#define LED_FLASH_BEATS 16
#define LED_FLASH_TOGGLES 16

volatile uint16_t board_ticks_high;
static volatile uint8_t led_toggles_left;
static volatile uint8_t led_beats;

/* The watchdog never resets the chip: the old bootloader of many Nano
   clones leaves a watchdog that reset the chip running at 16 ms, shorter
   than itself, and the board would reset for ever. A watchdog in interrupt
   mode restarts the firmware from its first instruction instead, with the
   chip's reset flags untouched; every register the firmware uses is set
   again by its start-up. A reset by the watchdog of an earlier firmware
   still leaves it running: stop it before the C start-up could outlast it. */
void board_early(void) __attribute__((naked, used, section(".init3")));
void board_early(void) {
  MCUSR = 0;
  wdt_disable();
}

ISR(WDT_vect, ISR_NAKED) { __asm__ __volatile__("jmp 0"); }

ISR(TIMER1_OVF_vect) { ++board_ticks_high; }

ISR(TIMER1_COMPB_vect) {
  OCR1B += HEARTBEAT_TICKS;
  if (led_toggles_left && ++led_beats == LED_FLASH_BEATS) {
    led_beats = 0;
    PINB = _BV(PIN_LED); /* writing a one to PINx toggles the pin */
    if (--led_toggles_left == 0) board_led(0);
  }
}

void board_led_error(void) {
  const uint8_t sreg = SREG;
  cli();
  led_beats = 0;
  led_toggles_left = LED_FLASH_TOGGLES;
  SREG = sreg;
}

/* Interrupt mode only (WDIE, never WDE), about 0.5 s; the change is a timed
   sequence: the second write within four cycles of the first. */
static void watchdog_start(void) {
  const uint8_t sreg = SREG;
  cli();
  wdt_reset();
  __asm__ __volatile__(
      "sts %0, %1\n\t"
      "sts %0, %2\n\t"
      :
      : "n"(_SFR_MEM_ADDR(WDTCSR)), "r"((uint8_t)(_BV(WDCE) | _BV(WDE))),
        "r"((uint8_t)(_BV(WDIE) | _BV(WDP2) | _BV(WDP0))));
  SREG = sreg;
}

void board_init(void) {
  /* Data out is driven from the start, at rest (asserted: TTL low); the
     pull-down on the wiring holds that level while the board resets. */
  PORTD &= (uint8_t)~_BV(PIN_DATA_OUT);
  DDRD |= _BV(PIN_DATA_OUT);
  /* The level shifter's outputs drive both inputs: no pull-ups. */
  DDRD &= (uint8_t) ~(_BV(PIN_CLOCK) | _BV(PIN_DATA_IN));
  PORTD &= (uint8_t) ~(_BV(PIN_CLOCK) | _BV(PIN_DATA_IN));
  PORTB &= (uint8_t)~_BV(PIN_LED);
  DDRB |= _BV(PIN_LED);

  TCCR1A = 0;
  TCCR1B = _BV(CS11);
  TCCR1C = 0;
  OCR1B = TCNT1 + HEARTBEAT_TICKS;
  TIFR1 = _BV(TOV1) | _BV(OCF1A) | _BV(OCF1B) | _BV(ICF1);
  TIMSK1 = _BV(TOIE1) | _BV(OCIE1B);
  watchdog_start();
}

uint32_t board_ticks(void) {
  const uint8_t sreg = SREG;
  cli();
  uint16_t low = TCNT1;
  /* An overflow not yet counted (interrupts off, or pending): count it here
     and read again, so the low half belongs to the new high half. */
  if (TIFR1 & _BV(TOV1)) {
    TIFR1 = _BV(TOV1);
    ++board_ticks_high;
    low = TCNT1;
  }
  const uint32_t ticks = ((uint32_t)board_ticks_high << 16) | low;
  SREG = sreg;
  return ticks;
}
