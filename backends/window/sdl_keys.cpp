/*
 * Turns SDL key presses and typed text into the codes the program reads. A press is first tested
 * for the window's own keys, then becomes a PC key, then that key's codes. A plain character
 * yields nothing here, because the text event brings it. Both routes split on Ctrl and left Alt,
 * so their tests must agree, or a character would arrive twice or not at all.
 */
#include "backends/window/sdl_keys.h"

#include <cstring>

#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

struct sdl_key {
    SDL_Scancode scancode;
    pc_key key;
};

// The keys SDL names by place that are not in a row of letters or digits.
constexpr sdl_key SDL_KEYS[] = {
    {SDL_SCANCODE_UP, pc_key::up},           {SDL_SCANCODE_DOWN, pc_key::down},
    {SDL_SCANCODE_LEFT, pc_key::left},       {SDL_SCANCODE_RIGHT, pc_key::right},
    {SDL_SCANCODE_HOME, pc_key::home},       {SDL_SCANCODE_END, pc_key::end},
    {SDL_SCANCODE_PAGEUP, pc_key::page_up},  {SDL_SCANCODE_PAGEDOWN, pc_key::page_down},
    {SDL_SCANCODE_INSERT, pc_key::insert},   {SDL_SCANCODE_DELETE, pc_key::del},
    {SDL_SCANCODE_F1, pc_key::f1},   {SDL_SCANCODE_F2, pc_key::f2},   {SDL_SCANCODE_F3, pc_key::f3},
    {SDL_SCANCODE_F4, pc_key::f4},   {SDL_SCANCODE_F5, pc_key::f5},   {SDL_SCANCODE_F6, pc_key::f6},
    {SDL_SCANCODE_F7, pc_key::f7},   {SDL_SCANCODE_F8, pc_key::f8},   {SDL_SCANCODE_F9, pc_key::f9},
    {SDL_SCANCODE_F10, pc_key::f10}, {SDL_SCANCODE_F11, pc_key::f11}, {SDL_SCANCODE_F12, pc_key::f12},
    {SDL_SCANCODE_ESCAPE, pc_key::escape},   {SDL_SCANCODE_RETURN, pc_key::enter},
    {SDL_SCANCODE_TAB, pc_key::tab},         {SDL_SCANCODE_BACKSPACE, pc_key::backspace},
    {SDL_SCANCODE_SPACE, pc_key::space},
    {SDL_SCANCODE_KP_0, pc_key::keypad_0},   {SDL_SCANCODE_KP_1, pc_key::keypad_1},
    {SDL_SCANCODE_KP_2, pc_key::keypad_2},   {SDL_SCANCODE_KP_3, pc_key::keypad_3},
    {SDL_SCANCODE_KP_4, pc_key::keypad_4},   {SDL_SCANCODE_KP_5, pc_key::keypad_5},
    {SDL_SCANCODE_KP_6, pc_key::keypad_6},   {SDL_SCANCODE_KP_7, pc_key::keypad_7},
    {SDL_SCANCODE_KP_8, pc_key::keypad_8},   {SDL_SCANCODE_KP_9, pc_key::keypad_9},
    {SDL_SCANCODE_KP_PERIOD, pc_key::keypad_point},   {SDL_SCANCODE_KP_PLUS, pc_key::keypad_plus},
    {SDL_SCANCODE_KP_MINUS, pc_key::keypad_minus},    {SDL_SCANCODE_KP_MULTIPLY, pc_key::keypad_star},
    {SDL_SCANCODE_KP_DIVIDE, pc_key::keypad_slash},   {SDL_SCANCODE_KP_ENTER, pc_key::keypad_enter},
};

// Right Alt is left out: on many layouts it is AltGr and types characters, so a key held with it
// counts as plain and is left to the text event.
uint32_t pc_modifiers(uint16_t mod)
{
    return ((mod & KMOD_SHIFT) != 0 ? KEY_SHIFT : 0) | ((mod & KMOD_CTRL) != 0 ? KEY_CTRL : 0) |
           ((mod & KMOD_LALT) != 0 ? KEY_ALT : 0);
}

// The PC key that SDL's key is. SDL numbers the letter keys A to Z and the digit
// keys 1 to 9, 0 in a row. Ctrl with a letter goes by the layout's letter, so
// that Ctrl+C is 3 wherever C is (a layout whose letters are not Latin, by
// place); Alt goes by place.
bool pc_key_of(const SDL_Keysym& key, uint32_t modifiers, pc_key& found)
{
    // This must precede the test by place, which would take most of the same keys first. With Ctrl
    // and left Alt both held the masked value is not KEY_CTRL alone, so place decides.
    if ((modifiers & (KEY_CTRL | KEY_ALT)) == KEY_CTRL && key.sym >= SDLK_a && key.sym <= SDLK_z) {
        found = letter_key(key.sym - SDLK_a);
        return true;
    }
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z) {
        found = letter_key(key.scancode - SDL_SCANCODE_A);
        return true;
    }
    if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_0) {
        // Key 1 gives (0 + 1) % 10 = 1; key 0, last in SDL's row, gives (9 + 1) % 10 = 0.
        found = digit_key((key.scancode - SDL_SCANCODE_1 + 1) % 10);
        return true;
    }
    for (const sdl_key& entry : SDL_KEYS) {
        if (entry.scancode == key.scancode) {
            found = entry.key;
            return true;
        }
    }
    // Punctuation keys end here with found unchanged; their characters come only through text
    // events.
    return false;
}

key_result nothing()
{
    return {key_action::none, 0, {0, 0}};
}

}  // namespace

key_result translate_key(const SDL_Keysym& key)
{
    const bool alt = (key.mod & KMOD_ALT) != 0;
    // Either Alt counts here, unlike in pc_modifiers. Tested before the table, which would turn
    // both keys into Enter keys.
    if (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
        return {key_action::toggle_fullscreen, 0, {0, 0}};
    }
    if (key.scancode == SDL_SCANCODE_PRINTSCREEN) {
        return {key_action::save_screen, 0, {0, 0}};
    }
    const uint32_t modifiers = pc_modifiers(key.mod);
    pc_key pc = pc_key::count;
    if (!pc_key_of(key, modifiers, pc)) {
        return nothing();
    }
    const key_codes codes = pc_key_codes(pc, modifiers, (key.mod & KMOD_NUM) != 0);
    // A pair of codes, or a single one below KEY_SPACE, is not left to a text event, so it is
    // returned even without Ctrl or Alt.
    const bool typed_character = codes.count == 1 && codes.code[0] >= KEY_SPACE;
    if (codes.count == 0 || (typed_character && (modifiers & (KEY_CTRL | KEY_ALT)) == 0)) {
        return nothing();   // a character without Ctrl or Alt: the text event types it by the layout
    }
    return {key_action::codes, codes.count, {codes.code[0], codes.code[1]}};
}

bool text_is_typed(uint16_t modifiers)
{
    return (modifiers & (KMOD_CTRL | KMOD_LALT)) == 0;
}

size_t translate_text(const char* utf8, uint8_t* codes, size_t capacity)
{
    const char* end = utf8 + std::strlen(utf8);
    size_t count = 0;
    while (utf8 != end && count < capacity) {
        const key_codes typed = character_codes(utf8_next(utf8, end));
        // A character adds one code or is skipped, so the loop's single check against capacity
        // bounds every write. No terminator is added; the caller relies on the count.
        if (typed.count == 1) {
            codes[count++] = typed.code[0];
        }
    }
    return count;
}
