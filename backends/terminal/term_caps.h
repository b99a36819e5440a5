// What the terminal named by TERM can do, from its terminfo entry, and whether
// the locale lets the program send characters beyond ASCII.
#pragma once

#include <string>

struct terminal_caps {
    bool usable;             // false: refused, with why
    std::string why;         // one line, for the refusal
    bool alternate_screen;   // it has a screen of its own for full-screen programs
};

// Looks TERM up in the terminfo database. A terminal that cannot move its cursor
// (dumb, a printing terminal, a name unknown here that is no ANSI terminal's) or
// shows no colours is refused; colorterm (COLORTERM) vouches for colours.
terminal_caps read_terminal_caps(const char* term, const char* colorterm);

// Whether the locale's character set is UTF-8 (LC_ALL, LC_CTYPE, LANG as the C
// library reads them); without it the picture is drawn in spaces only.
bool locale_is_utf8();
