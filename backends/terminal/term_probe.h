// Asking the terminal what it can do: one exchange of queries before the first
// frame, ending at the answer to the primary device attributes request (DA1),
// which every terminal of the VT100 line gives, so a terminal that knows none of
// the other questions still ends it at once. Terminals answer in order, so by
// DA1's answer every other answer that comes has come.
#pragma once

#include <cstdint>
#include <string>

struct terminal_answers {
    bool answered;            // DA1 came back: the exchange ended
    bool sixel;               // DA1 lists attribute 4
    int32_t colour_registers; // XTSMGRAPHICS; 0 when not told
    bool kitty_graphics;      // the graphics query was answered OK
    bool true_colour;         // XTGETTCAP RGB or Tc, or a 24-bit colour read back with DECRQSS
    bool repeat;              // REP moved the cursor as far as it should
    bool xterm;               // XTVERSION names XTerm
    bool not_utf8;            // a two-byte UTF-8 character moved the cursor other than one column
    int32_t cell_width;       // pixels; 0 when not told
    int32_t cell_height;
};

// The queries, to be sent on the alternate screen: the REP and UTF-8 checks
// print in the top left corner, so the screen must be cleared after. The UTF-8
// check only in a UTF-8 locale: in any other nothing but ASCII is sent.
std::string probe_queries(bool utf8_locale);

// How many cursor position reports probe_queries asks for.
int32_t probe_cursor_reports(bool utf8_locale);

// What one answer tells, into answers: a CSI's parameters and final byte, or a
// control string's text (introducer P, _ or ]) without its ST. The input reader
// (term_input.h) finds the answers among the keys.
void read_csi_answer(const std::string& body, terminal_answers& answers);
void read_string_answer(char introducer, const std::string& body, terminal_answers& answers);

// One line for --trace.
std::string describe_answers(const terminal_answers& answers);
