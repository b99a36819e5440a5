// The terminal's input reader (backends/terminal/term_input.h), fed what a
// terminal sends: keys and the answers to the program's questions interleaved,
// each arriving cut into pieces anywhere, with pauses and the clock moving on.
//
// The first byte chooses how the rest is read:
// - even: a script of steps (a key, an answer, the questions asked, time
//   passing, a pause), each step's bytes fed in pieces the script cuts. The
//   check is the reader's rule: no byte of an answer ever becomes a key (a
//   cursor position report only while the program waits for one, else it is
//   the key it also is), every key arrives whole as the key decoder reads it
//   alone, DA1's answer is seen, and nothing is held at the end.
// - odd: raw bytes, fed in pieces of 1, 3, 7 and 1,024 bytes (the most whose
//   keys always fit the key queue): the same keys and answers come out however
//   they are cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pc/key_queue.h"
#include "backends/terminal/term_input.h"
#include "backends/terminal/term_keys.h"
#include "tests/terminal/key_codes.h"

namespace {

constexpr int64_t MILLISECOND = 1000000;

// Keys as terminals send them, each whole: the xterm, VT220, rxvt and Linux
// console forms, modifiers, the keypad, Alt with a character.
const char* const KEYS[] = {
    "\x1b[A",    "\x1b[B",     "\x1b[C",     "\x1b[D",     "\x1bOA",   "\x1bOD",    "\x1b[1;5A", "\x1b[1;3D",
    "\x1b[H",    "\x1b[F",     "\x1b[1~",    "\x1b[4~",    "\x1b[5~",  "\x1b[6~",   "\x1b[2~",   "\x1b[3;5~",
    "\x1b[E",    "\x1b[G",     "\x1bOE",     "\x1b[Z",     "\x1bOP",   "\x1bOQ",    "\x1bOR",    "\x1bOS",
    "\x1b[11~",  "\x1b[13;2~", "\x1b[15~",   "\x1b[24;5~", "\x1b[[A",  "\x1b[[E",   "\x1b[2$",   "\x1b[5^",
    "\x1b[3@",   "\x1b[a",     "\x1bOa",     "\x1bOp",     "\x1bOM",   "\x1bO5P",   "\x1b[1;2P", "\x1b[1;6S",
    "\x1bx",     "\x1b\x31",   "\x1b\\",     "\x1b\x7f",   "\x1b[99~", "\x1b[1;2R", "\x1b[1;5R",
};

// What the harness knows of the questions, as the reader should.
struct questions {
    int32_t reports_waited = 0;
    int64_t asked_ns = 0;
    bool attributes_answered = false;
};

bool report_waited(const questions& q, int64_t now_ns)
{
    return q.reports_waited > 0 && !q.attributes_answered && now_ns - q.asked_ns <= LATE_ANSWER_WINDOW_NS;
}

struct harness {
    fuzz_reader in;
    input_reader reader;
    key_queue queue;
    std::string got;        // codes out of the reader
    std::string expected;   // codes of the keys sent
    questions asked;
    int64_t now_ns = 0;

    void drain() { got += queued_codes(queue); }

    // A pause long enough for the escape wait, where no key's sequence is
    // unfinished: it must change nothing there.
    void pause()
    {
        reader.settle(now_ns, queue);
        drain();
    }

    // Sends bytes in pieces of lengths the script gives; inside an answer
    // (pauses_inside), a pause may come between pieces.
    void send(const std::string& bytes, bool pauses_inside)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            uint8_t cut = in.u8();
            size_t piece = cut == 0 ? bytes.size() - at : cut % 16 + 1;
            piece = std::min(piece, bytes.size() - at);
            reader.feed(reinterpret_cast<const uint8_t*>(bytes.data() + at), static_cast<int32_t>(piece), now_ns,
                        queue);
            at += piece;
            drain();
            if (pauses_inside && (cut & 0x80) != 0 && !reader.unsettled(now_ns)) {
                pause();
            }
        }
    }

    std::string printable(size_t most)
    {
        size_t length = in.u8() % (most + 1);
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            text += static_cast<char>(0x20 + in.u8() % 0x5F);
        }
        return text;
    }

    std::string digits(size_t most)
    {
        std::string text = std::to_string(in.u8() % 10);
        for (size_t i = in.u8() % most; i > 0; --i) {
            text += static_cast<char>('0' + in.u8() % 10);
        }
        return text;
    }

    // A string's end: ST or BEL.
    std::string terminator() { return in.u8() % 2 == 0 ? "\x1b\\" : "\a"; }

    void key()
    {
        uint8_t choice = in.u8();
        std::string typed;
        if (choice < 128) {
            typed = KEYS[choice % (sizeof KEYS / sizeof KEYS[0])];
        } else {
            typed = std::string(1, static_cast<char>(in.u8()));
        }
        if (typed.size() > 2 && typed[1] == '[' && typed.back() == 'R' && report_waited(asked, now_ns)) {
            --asked.reports_waited;   // Shift+F3 as xterm sends it is a report while one is waited for
        } else {
            expected += codes_of(typed);
        }
        send(typed, false);
        if (typed == "\x1b") {
            pause();   // a lone Esc is told from a sequence's start by the pause after it
        }
    }

    void answer()
    {
        std::string text;
        bool string_answer = true;
        switch (in.u8() % 12) {
        case 0: text = "\x1b_Gi=31;" + printable(40) + terminator(); break;
        case 1: text = "\x1bP1+r" + printable(20) + terminator(); break;
        case 2: text = "\x1bP0+r" + terminator(); break;
        case 3: text = "\x1bP1$r" + digits(3) + ";48:2::1:2:3m" + terminator(); break;
        case 4: text = "\x1bP>|" + printable(60) + terminator(); break;
        case 5: text = "\x1b]" + digits(3) + ";" + printable(40) + terminator(); break;
        case 6: text = "\x1bP" + digits(2) + "$u" + std::string(in.u16() % 6000, 'x') + terminator(); break;
        case 7:
            text = "\x1b[?" + digits(2) + ";" + digits(3) + "c";
            asked.attributes_answered = true;
            string_answer = false;
            break;
        case 8: text = "\x1b[?1;0;" + digits(4) + "S"; string_answer = false; break;
        case 9: text = "\x1b[>" + digits(3) + ";" + digits(5) + "c"; string_answer = false; break;
        case 10: text = "\x1b[" + digits(2) + ";" + digits(4) + ";" + digits(4) + "t"; break;
        default: {
            // A cursor position report: an answer while one is waited for, else
            // the key it also is.
            text = "\x1b[" + digits(3) + ";" + digits(3) + "R";
            if (report_waited(asked, now_ns)) {
                --asked.reports_waited;
            } else {
                expected += codes_of(text);
            }
            send(text, false);
            return;
        }
        }
        send(text, string_answer || text[2] == '?' || text[2] == '>');
    }

    void run_script()
    {
        while (!in.empty()) {
            uint8_t step = in.u8() % 16;
            if (step < 7) {
                key();
            } else if (step < 12) {
                answer();
            } else if (step == 12) {
                int32_t reports = 1 + in.u8() % 2;
                reader.asked(reports, now_ns);
                asked = {reports, now_ns, false};
            } else if (step == 13) {
                now_ns += static_cast<int64_t>(in.u16()) * MILLISECOND;   // up to a minute
            } else {
                pause();
            }
        }
        pause();
        fuzz_require(got == expected, "the keys out of the reader are not the keys sent");
        fuzz_require(reader.answers().answered == asked.attributes_answered,
                     "DA1's answer was missed, or seen where there was none");
        fuzz_require(!reader.holding(), "bytes are held after every key and answer came whole");
    }
};

// What raw bytes come out as, fed in pieces of at most piece bytes, with the
// questions asked first.
struct read_out {
    std::string keys;
    bool answered;
    bool holding;
};

read_out read_raw(const uint8_t* data, size_t size, size_t piece)
{
    input_reader reader;
    key_queue queue;
    read_out out{};
    reader.asked(2, 0);
    size_t at = 0;
    while (at < size) {
        size_t length = std::min(piece, size - at);
        reader.feed(data + at, static_cast<int32_t>(length), 0, queue);
        at += length;
        out.keys += queued_codes(queue);
    }
    out.answered = reader.answers().answered;
    out.holding = reader.holding();
    reader.settle(0, queue);
    out.keys += queued_codes(queue);
    return out;
}

void check_cuts(const uint8_t* data, size_t size)
{
    constexpr size_t MOST_AT_ONCE = KEY_QUEUE_SIZE / 4;   // two codes a byte at most
    read_out whole = read_raw(data, size, MOST_AT_ONCE);
    for (size_t piece : {size_t{1}, size_t{3}, size_t{7}}) {
        read_out cut = read_raw(data, size, piece);
        fuzz_require(cut.keys == whole.keys, "the keys depend on where the bytes were cut");
        fuzz_require(cut.answered == whole.answered && cut.holding == whole.holding,
                     "the answers depend on where the bytes were cut");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) != 0) {
        check_cuts(data + 1, size - 1);
        return 0;
    }
    static harness h;   // the key queue is large: not on the stack
    h = harness{};
    h.in = {data + 1, size - 1};
    h.run_script();
    return 0;
}
