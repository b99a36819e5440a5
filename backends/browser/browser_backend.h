// The web page's PC (browser_backend.cpp): the one backend of the web build.
#pragma once

#include "pc/backend.h"

// Starts a run of the program on the page: a blank text screen, no keys. It
// takes no options.
const platform_backend* browser_open();

// Always: a page that runs the program has a browser under it.
bool browser_available();
