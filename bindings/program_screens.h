// SPDX-License-Identifier: GPL-2.0-or-later
// The screens bound to the shell, which knows none of them: each main-menu
// entry with its screen, the menus whose cursors menuptr.usp keeps, the video
// menus that take the colour names, and each batch operation with its work.
#pragma once

#include "shell/program.h"

const ProgramScreens& program_screens();
