// Asking the terminal what it can do: one exchange of queries before the first
// frame, ending at the answer to the primary device attributes request (DA1),
// which every terminal of the VT100 line gives, so a terminal that knows none of
// the other questions still ends it at once.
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

// Reads the terminal's answers from bytes as they arrive. Bytes that are no
// answer (keys typed meanwhile) are kept, in order, for the key decoder.
class probe_reader {
public:
    // Takes more bytes; true once the exchange has ended (DA1 seen). Bytes after
    // DA1's answer are keys.
    bool feed(const uint8_t* bytes, int32_t length);
    // No more time: whatever is held back as a possible answer's start is a key.
    void give_up();

    const terminal_answers& answers() const { return answers_; }
    std::string take_keys();

private:
    void answer_csi(const std::string& body);
    void answer_string(char introducer, const std::string& body);

    terminal_answers answers_{};
    std::string held_;   // from an Esc on, while it may still become an answer
    std::string keys_;
};

// One line for --trace.
std::string describe_answers(const terminal_answers& answers);
