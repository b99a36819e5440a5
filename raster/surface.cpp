/*
 * Defines the shared surface pointers, null at start: back_buffer needs a frame before drawing.
 */
#include "raster/surface.h"

uint8_t* screen = nullptr;
uint8_t* back_buffer = nullptr;
