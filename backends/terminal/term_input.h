// Everything the terminal sends, told apart into the answers to the program's
// questions and the keys, at every moment of the run: an answer that comes
// late, after the start-up exchange gave up on it, is still an answer (and is
// dropped), never keys.
//
// The rule, byte by byte from an Esc on:
// - A control string in the form of a reply is an answer, whole, up to its ST
//   (Esc \) or BEL: a DCS that starts as a status report does (digits, an
//   intermediate such as $ or +, a final: XTGETTCAP's 1+r, DECRQSS's 1$r) or as
//   XTVERSION's >|, an APC of the kitty graphics protocol (G), an OSC of a
//   colour or other report (digits and ;). A CSI with a private marker
//   (? > = <) is an answer up to its final byte: DA1, XTSMGRAPHICS and the like.
//   Any other byte ends such an answer early (one cut short); a longer one than
//   ANSWER_MAX is read to its end and dropped all the same. No time limit holds
//   these back: however slowly their rest comes, their bytes are not keys.
//   The keys they start with (Alt+P, Alt+_, Alt+]) give no code of their own.
// - A CSI ending in t is a window report (the cell size), never a key.
// - CSI row;column R is a cursor position report while the program waits for
//   one: asked, not answered, and asked at most LATE_ANSWER_WINDOW_NS ago and
//   before any DA1 answer came (a terminal answers in order, and DA1 is asked
//   last). Otherwise it is the key it also is (F3 with a modifier, in xterm's
//   form), so such a key pressed during that wait on a terminal that answers
//   neither report is lost, at most once for each report asked.
// - Everything else is keys (backends/terminal/term_keys.h): a sequence that
//   may still grow waits for its rest, and settle() ends the wait.
#pragma once

#include <cstdint>
#include <string>

#include "pc/key_queue.h"
#include "backends/terminal/term_keys.h"
#include "backends/terminal/term_probe.h"

// How long after the question a cursor position report may still arrive as its
// answer: ten times the start-up exchange's wait, for a line that slow.
constexpr int64_t LATE_ANSWER_WINDOW_NS = 10'000'000'000;

// An answer longer than this is none of ours: it is read to its end unkept.
constexpr size_t ANSWER_MAX = 4096;

class input_reader {
public:
    // The start-up questions went out at now_ns: cursor_reports cursor position
    // requests, and DA1's last. Answers from before are forgotten.
    void asked(int32_t cursor_reports, int64_t now_ns);

    // Takes bytes that arrived at now_ns. Their keys go into keys as console
    // codes (those that find it full are dropped); their answers into answers().
    void feed(const uint8_t* bytes, int32_t length, int64_t now_ns, key_queue& keys);

    // Nothing more came for the escape wait: a key's unfinished sequence is
    // settled (a lone Esc is the Esc key). Answers stay held.
    void settle(int64_t now_ns, key_queue& keys);

    // Whether settle() would decide something now.
    bool unsettled(int64_t now_ns) const;

    // Whether bytes are held: an unfinished key sequence or answer.
    bool holding() const { return !held_.empty() || skipping_ != skip::none; }

    const terminal_answers& answers() const { return answers_; }

private:
    enum class skip : uint8_t { none, string, csi };
    enum class kind : uint8_t { wait, key, answer, long_answer };
    // What the held bytes h[0, n) start with, and how many bytes it takes.
    struct token {
        kind what;
        int32_t length;
        console_key key;
    };

    // resume: how far the first token was looked at before without an end
    // found, so that an answer arriving a byte at a time is read once.
    token next_token(const uint8_t* h, int32_t n, bool more_coming, int64_t now_ns, int32_t resume) const;
    token string_token(const uint8_t* h, int32_t n, int32_t resume) const;
    token private_csi_token(const uint8_t* h, int32_t n, int32_t resume) const;
    bool cursor_report_waited(int64_t now_ns) const;
    void take(bool more_coming, int64_t now_ns, key_queue& keys);
    void take_answer(const uint8_t* h, int32_t length);
    bool skip_byte(uint8_t byte);

    std::string held_;   // from the start of what is not decided yet
    int32_t looked_ = 0; // how much of it was looked at without an end found
    skip skipping_ = skip::none;
    terminal_answers answers_{};
    int32_t reports_waited_ = 0;
    int64_t asked_ns_ = 0;
};
