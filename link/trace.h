// SPDX-License-Identifier: GPL-2.0-or-later
// The link log, written by the link itself so that it works on hardware too.
// Lower-case hexadecimal, one line per attempt direction, one summary per call.
#pragma once

#include <cstdint>
#include <string>

// "> 56 02 58" (with " timeout" when a send timed out).
void trace_sent(const uint8_t* bytes, int sent, bool timed_out);
// "< 06 00 0c 12", "--" for each expected byte that did not come.
void trace_received(const int16_t* reply, int count);
// "R 56 02 000c ok 1"
void trace_summary(char kind, uint16_t command, uint16_t parameter, uint16_t value, bool ok,
                   int attempts);
void trace_bell();
