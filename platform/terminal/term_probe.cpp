#include "platform/terminal/term_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char ESC = '\x1b';

// A sequence longer than this is no answer of ours: its bytes go to the keys.
constexpr size_t ANSWER_MAX = 4096;

bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

std::string probe_queries(bool utf8_locale)
{
    std::string q;
    q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";   // kitty graphics: query a 1 x 1 image
    q += "\x1b[1;1Hx\x1b[2b\x1b[6n";                     // REP: "x" and two more put the cursor at column 4
    if (utf8_locale) {
        q += "\x1b[2;1H\xc3\xa9\x1b[6n";                  // UTF-8: "é" is one column, read as Latin-1 two
    }
    q += "\x1bP+q524742\x1b\\\x1bP+q5463\x1b\\";         // XTGETTCAP RGB, Tc
    q += "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";        // a 24-bit colour set and read back
    q += "\x1b[16t";                                     // cell size in pixels
    q += "\x1b[?1;1;0S";                                 // sixel colour registers
    q += "\x1b[>q";                                      // XTVERSION: the terminal's name
    q += "\x1b[c";                                       // DA1, the last answer
    return q;
}

bool probe_reader::feed(const uint8_t* bytes, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        char c = static_cast<char>(bytes[i]);
        if (answers_.answered) {
            keys_ += c;   // typed after the last answer
            continue;
        }
        if (held_.empty()) {
            if (c == ESC) {
                held_ += c;
            } else {
                keys_ += c;
            }
            continue;
        }
        held_ += c;
        if (held_.size() == 2) {
            if (c != '[' && c != 'P' && c != '_') {
                keys_ += held_;   // Alt and a key, or a lone Esc and a key
                held_.clear();
            }
            continue;
        }
        char introducer = held_[1];
        if (introducer == '[') {
            if (c >= 0x40 && c <= 0x7E) {
                std::string body = held_.substr(2);
                held_.clear();
                answer_csi(body);
            } else if (held_.size() > ANSWER_MAX) {
                keys_ += held_;
                held_.clear();
            }
        } else {
            // A string ends at ST (Esc \) or BEL; an Esc followed by anything else
            // ends it too (an answer cut short) and starts the next sequence.
            size_t size = held_.size();
            if (c == '\a') {
                answer_string(introducer, held_.substr(2, size - 3));
                held_.clear();
            } else if (size >= 4 && held_[size - 2] == ESC) {
                std::string body = held_.substr(2, size - 4);
                bool proper = c == '\\';
                held_.clear();
                answer_string(introducer, body);
                if (!proper) {
                    held_ = std::string(1, ESC);
                    --i;   // look at this byte again as the start of what follows
                }
            } else if (size > ANSWER_MAX) {
                keys_ += held_;
                held_.clear();
            }
        }
    }
    return answers_.answered;
}

void probe_reader::give_up()
{
    keys_ += held_;
    held_.clear();
}

std::string probe_reader::take_keys()
{
    std::string keys;
    keys.swap(keys_);
    return keys;
}

void probe_reader::answer_csi(const std::string& body)
{
    char final_byte = body.back();
    std::string params = body.substr(0, body.size() - 1);
    if (final_byte == 'c' && !params.empty() && params[0] == '?') {
        answers_.answered = true;
        // Attributes after the class, ';'-separated: 4 is sixel.
        size_t at = 1;
        bool first = true;
        while (at <= params.size()) {
            size_t end = params.find(';', at);
            std::string item = params.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!first && item == "4") {
                answers_.sixel = true;
            }
            first = false;
            if (end == std::string::npos) {
                break;
            }
            at = end + 1;
        }
    } else if (final_byte == 'R' && !params.empty() && params[0] != '?') {
        int row = 0;
        int column = 0;
        if (std::sscanf(params.c_str(), "%d;%d", &row, &column) == 2 && row == 1) {
            answers_.repeat = column == 4;
        } else if (row == 2) {
            answers_.not_utf8 = column != 2;
        }
    } else if (final_byte == 't') {
        int kind = 0;
        int height = 0;
        int width = 0;
        if (std::sscanf(params.c_str(), "%d;%d;%d", &kind, &height, &width) == 3 && kind == 6 && height > 0 &&
            width > 0 && height < 1000 && width < 1000) {
            answers_.cell_width = width;
            answers_.cell_height = height;
        }
    } else if (final_byte == 'S' && !params.empty() && params[0] == '?') {
        int item = 0;
        int status = -1;
        int value = 0;
        if (std::sscanf(params.c_str() + 1, "%d;%d;%d", &item, &status, &value) == 3 && item == 1 && status == 0 &&
            value > 0) {
            answers_.colour_registers = value;
        }
    } else {
        // Not an answer: a key typed meanwhile (an arrow, a function key).
        keys_ += ESC;
        keys_ += '[';
        keys_ += body;
    }
}

void probe_reader::answer_string(char introducer, const std::string& body)
{
    if (introducer == '_') {
        if (body.size() > 1 && body[0] == 'G' && has(body, "i=31") && has(body, ";OK")) {
            answers_.kitty_graphics = true;
        }
    } else if (introducer == 'P') {
        if (body.rfind(">|XTerm(", 0) == 0) {
            answers_.xterm = true;
        } else if (body.rfind("1+r524742", 0) == 0 || body.rfind("1+r5463", 0) == 0) {
            answers_.true_colour = true;
        } else if (body.rfind("1$r", 0) == 0 &&
                   (has(body, "48;2;1;2;3") || has(body, "48:2::1:2:3") || has(body, "48:2:1:2:3"))) {
            answers_.true_colour = true;
        }
    }
}

std::string describe_answers(const terminal_answers& a)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "terminal: %s%s; sixel %s (%d colour registers), kitty graphics %s, 24-bit colour %s, REP %s, "
                  "cell %d x %d pixels%s",
                  a.answered ? "answered" : "no answer within 1 s", a.xterm ? " as XTerm" : "", a.sixel ? "yes" : "no",
                  a.colour_registers, a.kitty_graphics ? "yes" : "no", a.true_colour ? "yes" : "no",
                  a.repeat ? "yes" : "no", a.cell_width, a.cell_height, a.not_utf8 ? ", not decoding UTF-8" : "");
    return text;
}
