/*
 * Both helpers consume a whole line, so surplus characters don't answer the next prompt.
 */
#include "geometry/answer_line.h"

#include "console/screen.h"

char read_answer() {
  char line[16];
  input_line(line);
  return line[0];
}

void wait_return() {
  char line[16];
  input_line(line);
}
