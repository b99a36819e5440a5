// SDL's keyboard events as the DOS console's key codes: each key as the PC key
// at its place, the codes from pc/keyboard.h; typed text by the layout.
#pragma once

#include <SDL_keyboard.h>

#include <cstddef>
#include <cstdint>

enum class key_action : uint8_t {
    none,               // nothing for the program (a character key: its text follows)
    codes,              // the program reads count codes
    toggle_fullscreen,  // Alt+Enter
    save_screen,        // Print Screen: never reached a DOS program
};

struct key_result {
    key_action action;
    uint8_t count;
    uint8_t code[2];
};

// A key press (or its repeat). Keys that type a character leave it to the text
// event that SDL sends after the press, so the keyboard layout decides it; only
// Ctrl and Alt combinations are decided here, from the key itself.
key_result translate_key(const SDL_Keysym& key);

// Whether a text event is to be typed: not while Ctrl or the left Alt is held,
// whose combinations translate_key has already given their codes.
bool text_is_typed(uint16_t modifiers);

// Typed text (UTF-8) as code page 437 codes; characters the PC cannot show are
// left out. Returns how many codes were written, at most capacity.
size_t translate_text(const char* utf8, uint8_t* codes, size_t capacity);
