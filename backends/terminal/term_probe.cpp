/*
 * Builds one string of terminal queries, reads the answers one at a time into a shared
 * terminal_answers, and sums them up as text. The readers leave a field alone unless an answer
 * concerns it, so the struct must hold its defaults before the first one. A cursor report doesn't
 * say which question it answers, so each check prints on its own screen row and is recognised by
 * that row.
 */
#include "backends/terminal/term_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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
    // The read-back must come while the colour is still set; the reset after it keeps the colour
    // off later output.
    q += "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";        // a 24-bit colour set and read back
    q += "\x1b[16t";                                     // cell size in pixels
    q += "\x1b[?1;1;0S";                                 // sixel colour registers
    q += "\x1b[>q";                                      // XTVERSION: the terminal's name
    q += "\x1b[c";                                       // DA1, the last answer
    return q;
}

// One for each "\x1b[6n" that probe_queries adds, so the two must change together.
int32_t probe_cursor_reports(bool utf8_locale)
{
    return utf8_locale ? 2 : 1;
}

void read_csi_answer(const std::string& body, terminal_answers& answers)
{
    // body must hold at least its final byte: back() on an empty string is undefined.
    char final_byte = body.back();
    std::string params = body.substr(0, body.size() - 1);
    if (final_byte == 'c' && !params.empty() && params[0] == '?') {
        answers.answered = true;
        // Attributes after the class, ';'-separated: 4 is sixel.
        size_t at = 1;
        // "?62;4;22" sets sixel at its second item; the class is skipped, so "?4" alone does not.
        // Whole items are compared, so 42 is no match.
        bool first = true;
        while (at <= params.size()) {
            size_t end = params.find(';', at);
            std::string item = params.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!first && item == "4") {
                answers.sixel = true;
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
        // "1;4" means REP worked; with REP ignored the cursor stays after the x, "1;2".
        if (std::sscanf(params.c_str(), "%d;%d", &row, &column) == 2 && row == 1) {
            answers.repeat = column == 4;
        } else if (row == 2) {
            answers.not_utf8 = column != 2;
        }
    } else if (final_byte == 't') {
        int kind = 0;
        int height = 0;
        int width = 0;
        // Height comes before width: "6;16;8" is a cell 8 wide and 16 high. Sizes outside 1 to 999
        // leave both fields as they were.
        if (std::sscanf(params.c_str(), "%d;%d;%d", &kind, &height, &width) == 3 && kind == 6 && height > 0 &&
            width > 0 && height < 1000 && width < 1000) {
            answers.cell_width = width;
            answers.cell_height = height;
        }
    } else if (final_byte == 'S' && !params.empty() && params[0] == '?') {
        int item = 0;
        int status = -1;
        int value = 0;
        // The + 1 steps over the '?': "?1;0;256" gives 256 registers, while a non-zero status
        // changes nothing.
        if (std::sscanf(params.c_str() + 1, "%d;%d;%d", &item, &status, &value) == 3 && item == 1 && status == 0 &&
            value > 0) {
            answers.colour_registers = value;
        }
    }
}

void read_string_answer(char introducer, const std::string& body, terminal_answers& answers)
{
    if (introducer == '_') {
        // An error answer carries the same i=31 but no ";OK".
        if (body.size() > 1 && body[0] == 'G' && has(body, "i=31") && has(body, ";OK")) {
            answers.kitty_graphics = true;
        }
    } else if (introducer == 'P') {
        // rfind from position 0 can match only at the start, so it is a prefix test.
        if (body.rfind(">|XTerm(", 0) == 0) {
            answers.xterm = true;
        } else if (body.rfind("1+r524742", 0) == 0 || body.rfind("1+r5463", 0) == 0) {
            answers.true_colour = true;
        } else if (body.rfind("1$r", 0) == 0 &&
                   (has(body, "48;2;1;2;3") || has(body, "48:2::1:2:3") || has(body, "48:2:1:2:3"))) {
            answers.true_colour = true;
        }
    }
}

std::string describe_answers(const terminal_answers& a)
{
    char text[256];
    // The "1 s" is fixed text, not measured here.
    std::snprintf(text, sizeof text,
                  "terminal: %s%s; sixel %s (%d colour registers), kitty graphics %s, 24-bit colour %s, REP %s%s",
                  a.answered ? "answered" : "no answer within 1 s", a.xterm ? " as XTerm" : "", a.sixel ? "yes" : "no",
                  a.colour_registers, a.kitty_graphics ? "yes" : "no", a.true_colour ? "yes" : "no",
                  a.repeat ? "yes" : "no", a.not_utf8 ? ", not decoding UTF-8" : "");
    return text;
}
