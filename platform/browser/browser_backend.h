// The web page's PC (browser_backend.cpp).
#pragma once

#include "platform/backend.h"

// Starts a run of the program on the page: a blank text screen, no keys.
const platform_backend* browser_open();
