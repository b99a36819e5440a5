/*
 * Judges a terminal by loading its terminfo entry into the curses global cur_term, querying it by
 * capability name and freeing it before returning. A name that terminfo cannot load is still
 * accepted if it begins like a known ANSI family. The locale check is independent of this and
 * leaves the process's own locale unchanged.
 */
#include "backends/terminal/term_caps.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>
#include <unistd.h>

#include <cstring>

namespace {

// Names of terminal families that all move the cursor with the ANSI controls,
// for a TERM this machine's terminfo does not know (a newer terminal over SSH).
const char* const ANSI_FAMILIES[] = {"xterm", "tmux", "screen", "rxvt", "kitty", "alacritty", "foot", "wezterm",
                                     "st-", "vte", "gnome", "konsole", "putty", "iterm", "contour", "mintty", "linux"};

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool known_ansi_family(const char* term)
{
    for (const char* family : ANSI_FAMILIES) {
        if (starts_with(term, family)) {
            return true;
        }
    }
    return false;
}

bool has_string(const char* name)
{
    // Reads the entry in cur_term, so setupterm must have succeeded first. tigetstr gives null for
    // an absent capability and -1 for a name that is no string capability.
    char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

terminal_caps refused(const char* term, const char* reason)
{
    terminal_caps caps{false, "", false};
    caps.why = std::string("the terminal (TERM=") + term + ") " + reason;
    return caps;
}

}  // namespace

terminal_caps read_terminal_caps(const char* term, const char* colorterm)
{
    if (term == nullptr || *term == '\0') {
        return {false, "TERM is not set, so the program cannot tell how to move the terminal's cursor", false};
    }
    bool colours_vouched = colorterm != nullptr && *colorterm != '\0';
    int error = 0;
    // Given an error pointer, setupterm returns on failure instead of printing a message and
    // exiting.
    if (setupterm(const_cast<char*>(term), STDOUT_FILENO, &error) != 0) {   // 0: curses' OK
        if (known_ansi_family(term)) {
            return {true, "", true};
        }
        return refused(term, "is unknown here, so the program cannot tell how to move its cursor");
    }
    terminal_caps caps{true, "", has_string("smcup")};
    if (!has_string("cup")) {
        caps = refused(term, "cannot move its cursor");
    } else if (tigetnum(const_cast<char*>("colors")) < 8 && !colours_vouched) {
        // A missing colour count comes back negative, so it is refused here too unless COLORTERM
        // is non-empty.
        caps = refused(term, "shows no colours (set TERM to the terminal's own name, e.g. xterm-256color)");
    }
    del_curterm(cur_term);
    cur_term = nullptr;
    return caps;
}

bool locale_is_utf8()
{
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return false;   // a locale that does not exist here: the C library falls back to C
    }
    const char* codeset = nl_langinfo_l(CODESET, locale);
    bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    // codeset may point into the locale object, so the comparison has to come before this.
    freelocale(locale);
    return utf8;
}
