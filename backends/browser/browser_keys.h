// A browser's keyboard events as the DOS console's key codes, by the same rules
// as the window: characters by the layout (KeyboardEvent.key), the other keys
// by their place (KeyboardEvent.code) as a PC key whose codes pc/keyboard.h
// gives, Ctrl with a letter by the layout's letter.
#pragma once

#include <cstdint>

// KeyboardEvent's modifier state, as bits.
constexpr uint32_t BROWSER_SHIFT = 1;
constexpr uint32_t BROWSER_CTRL = 2;
constexpr uint32_t BROWSER_ALT = 4;        // Alt, not AltGraph
constexpr uint32_t BROWSER_NUM_LOCK = 8;   // getModifierState("NumLock")
constexpr uint32_t BROWSER_ALT_GRAPH = 16;

enum class browser_key_action : uint8_t {
    browser,       // not the program's: the browser keeps its default (F11, Ctrl+R...)
    codes,               // the program reads count codes
    toggle_fullscreen,   // Alt+Enter, as in the window
    save_screen,         // Print Screen: never reached a DOS program
};

struct browser_key_result {
    browser_key_action action;
    uint8_t count;
    uint8_t code[2];
};

// One keydown (or its repeat). code and key are KeyboardEvent.code and .key.
browser_key_result translate_browser_key(const char* code, const char* key, uint32_t modifiers);
