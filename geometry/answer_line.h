// Typed answers of the geometry screens: one whole line from standard input,
// of which only the first character counts, and the "Hit RETURN" waits.
#pragma once

// The first character of the next line ("\n" when the line is empty); the
// rest of the line is read and dropped.
char read_answer();
// Reads one line and drops it.
void wait_return();
