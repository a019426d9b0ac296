#include "shell/edit_state.h"

int16_t at_max = 0;
int16_t at_min = 0;
