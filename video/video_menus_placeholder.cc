// Placeholder until the video menus land.
#include "video/video_menus.h"

MenuRecord video_menu1{};
MenuRecord video_menu2{};

void video_menu1_run() {}
void video_menu2_run() {}
