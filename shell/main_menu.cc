// Placeholder until the main menu lands.
#include "shell/main_menu.h"

int16_t menu_mode = 1;
MenuRecord main_menu_full{};
MenuRecord main_menu_service{};

void main_menu_bind(const MainMenuScreens&) {}
void main_menu_run(int16_t mode) { menu_mode = mode; }
