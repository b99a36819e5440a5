// tumbleton-frame: one frame of the program's own renderer, as a file.
//
//   view mode      the picture for any view state (raw frame, PNG or the points)
//   ops mode       a list of rasteriser calls applied to a cleared back buffer
//   --print-picture the 256 bytes of the built-in picture
//
// Everything is validated and rendered in memory before a single byte is
// written, so bad input leaves stdout empty and creates no file.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "files/file_identity.h"
#include "files/png_file.h"
#include "files/replace_file.h"
#include "settings/option_reader.h"
#include "tools/frame_options.h"
#include "raster/rasteriser.h"
#include "raster/surface.h"
#include "scene/picture.h"
#include "scene/render.h"

namespace {

constexpr const char* TOOL = "tumbleton-frame";
constexpr int EXIT_WRITE_FAILED = 1;
constexpr int EXIT_BAD_INPUT = 2;
constexpr uint8_t VIEW_BACKGROUND = 1;   // the program's starting back_colour
constexpr uint8_t OPS_BACKGROUND = 0;
constexpr size_t QUOTE_LIMIT = 40;       // longest piece of bad input echoed back
// The most an ops list may hold, as for a key script: an endless input (a
// device, a pipe that never closes) is refused instead of read for ever.
constexpr size_t OPS_BYTES_MAX = 4 << 20;

const char* const HELP_TEXT =
    "usage: tumbleton-frame [--rot-x N] [--rot-y N] [--rot-z N] [--scale F] [--move-x N]\n"
    "                       [--move-y N] [--outline] [--background C]\n"
    "                       [--format raw|png|points] [-o FILE]\n"
    "       tumbleton-frame --ops FILE|- [--background C] [--format raw|png] [-o FILE]\n"
    "       tumbleton-frame --print-picture [-o FILE]\n"
    "       tumbleton-frame --help | -h | --version\n"
    "\n"
    "Renders one 320 x 200 frame with Tumbleton's renderer.\n"
    "\n"
    "View mode (the default) draws the picture for one view:\n"
    "  --rot-x N, --rot-y N, --rot-z N   angle index 0..255 (256 make a full turn; default 0)\n"
    "  --scale F         decimal or hexadecimal floating-point literal, rounded to\n"
    "                    single precision (default 2.0)\n"
    "  --move-x N, --move-y N            signed 32-bit offset (default 0)\n"
    "  --outline         draw the cells as outlines instead of filled\n"
    "  --background C    palette index 0..255 the frame is cleared to (default 1)\n"
    "\n"
    "Ops mode draws a list of rasteriser calls, one a line, in order, onto a frame\n"
    "cleared to --background (default 0); FILE - reads standard input:\n"
    "  fill x1 y1 x2 y2 x3 y3 c       filled triangle\n"
    "  outline x1 y1 x2 y2 x3 y3 c    outline triangle (nothing unless all corners\n"
    "                                 are on the screen)\n"
    "  line x1 y1 x2 y2 c             line; both ends must be on the screen\n"
    "  span xa xb y c                 horizontal run, clipped to the screen\n"
    "  Coordinates are signed 16-bit, colours 0..255. Blank lines and lines\n"
    "  starting with # are ignored. The list holds at most 4 MiB.\n"
    "\n"
    "Output:\n"
    "  --format raw      the 64,000 palette indices, row-major (default)\n"
    "  --format png      a paletted PNG in the default VGA palette\n"
    "  --format points   the 256 projected points, one \"x y\" line each (view mode)\n"
    "  -o FILE           write FILE instead of standard output (- or any other name\n"
    "                    of standard output is standard output)\n"
    "  --print-picture   the picture's 256 palette indices, row-major\n"
    "\n"
    "A value is the next argument or follows '=' (--rot-x=64); -- ends the options.\n"
    "Bad input: a message on standard error and exit status 2, with nothing written;\n"
    "an output that is the --ops input is bad input.\n"
    "A failed write: a message and exit status 1.\n";

// --- reporting ---------------------------------------------------------------

// Bad input may hold any bytes: echo at most QUOTE_LIMIT of them, printable
// ASCII as is and the rest as \xNN, so the message stays one readable line.
std::string quoted(std::string_view text)
{
    std::string out = "'";
    for (size_t i = 0; i < text.size() && i < QUOTE_LIMIT; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // The backslash is escaped as well, as \x5C, so a \xNN in the message always stands for
        // one byte and is never the input's own text. A newline comes out as \x0A.
        if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
            out += static_cast<char>(ch);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", ch);
            out += escape;
        }
    }
    // The limit counts input bytes, not characters shown: 40 unprintable bytes become 160
    // characters, then the dots and the closing quote.
    if (text.size() > QUOTE_LIMIT) {
        out += "...";
    }
    return out + "'";
}

// Ends the process from whatever depth it is called at, so the parsers need no error return: code
// after a failed check is never reached and may rely on the check having passed.
[[noreturn]] void fail(int status, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", TOOL, message.c_str());
    std::exit(status);
}

[[noreturn]] void bad_input(const std::string& message)
{
    fail(EXIT_BAD_INPUT, message);
}

void write_standard_output(const void* bytes, size_t length)
{
    // fwrite may do no more than fill stdio's buffer, so an error such as a full disk can first
    // show at fflush. Both results have to be good before the bytes count as written.
    if (std::fwrite(bytes, 1, length, stdout) != length || std::fflush(stdout) != 0) {
        fail(EXIT_WRITE_FAILED, std::string("cannot write standard output: ") + std::strerror(errno));
    }
}

// --help and --version: the text, then exit 0 once it is surely written.
[[noreturn]] void print_and_exit(const std::string& text)
{
    write_standard_output(text.data(), text.size());
    std::exit(0);
}

// --- numbers -----------------------------------------------------------------

// A decimal integer in lo..hi, with an optional sign and nothing else: no
// spaces, no base prefix, no trailing characters.
bool parse_integer(std::string_view text, int64_t lo, int64_t hi, int64_t& value)
{
    // "+5" becomes "5". "+-5" keeps its plus and is then refused by from_chars; with the plus
    // dropped it would pass as -5. A lone "+" is refused the same way.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') {
        text.remove_prefix(1);   // from_chars takes '-' but not '+'
    }
    int64_t parsed = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed, 10);
    // from_chars stops at the first character that is no digit, so "12x" parses as 12 with ptr
    // short of end and is refused here. Empty text and a number too large for 64 bits set ec. On
    // any refusal value keeps what it held.
    if (result.ec != std::errc() || result.ptr != end || parsed < lo || parsed > hi) {
        return false;
    }
    value = parsed;
    return true;
}

// The two failures are kept apart so that apply_option can tell a malformed literal from a
// well-formed one that is too large.
enum scale_parse { SCALE_OK, SCALE_NOT_LITERAL, SCALE_OUT_OF_RANGE };

// A decimal or hexadecimal floating-point literal, rounded once, straight to
// single precision (strtof; going through double would round twice). Every
// finite float is accepted, zero, negatives and subnormals included (an
// underflow's ERANGE still gives the rounded value); a literal that rounds beyond
// FLT_MAX is out of range. inf and nan are not literals.
scale_parse parse_scale(const char* text, float& value)
{
    if (text[0] == '\0' || std::strchr(" \t\n\v\f\r", text[0]) != nullptr) {
        return SCALE_NOT_LITERAL;   // strtof would skip leading space
    }
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would be mistaken for an overflow below.
    errno = 0;
    const float parsed = std::strtof(text, &end);
    // end == text means nothing was parsed; a character left at end means a tail, as in "2.0x".
    if (end == text || *end != '\0' || std::isnan(parsed)) {
        return SCALE_NOT_LITERAL;
    }
    // Infinity comes from two kinds of text, and errno tells them apart: "1e39" overflows and sets
    // ERANGE, while "inf" is read as such and leaves errno at 0.
    if (std::isinf(parsed)) {
        return errno == ERANGE ? SCALE_OUT_OF_RANGE : SCALE_NOT_LITERAL;
    }
    value = parsed;
    return SCALE_OK;
}

// --- options -----------------------------------------------------------------

struct tool_options {
    tool_mode mode = MODE_VIEW;
    view_state view = initial_view_state();
    uint8_t background = VIEW_BACKGROUND;
    output_format format = FORMAT_RAW;
    // Set whenever mode is MODE_OPS, since that mode is chosen only when --ops was given; "-" is
    // kept as it is and means standard input.
    const char* ops_path = nullptr;
    const char* output_path = nullptr;   // null: standard output
};

// Returns only for a number within lo..hi, which is what lets apply_option narrow the result to
// uint8_t or int32_t without losing anything. what completes the "expected ..." message.
int64_t integer_value(const option_spec& known, const char* text, int64_t lo, int64_t hi,
                      const char* what)
{
    int64_t value = 0;
    if (!parse_integer(text, lo, hi, value)) {
        bad_input(std::string(known.name) + ": expected " + what + ", got " + quoted(text));
    }
    return value;
}

output_format format_value(const option_spec& known, const char* text)
{
    for (uint8_t i = 0; FORMAT_NAMES[i] != nullptr; ++i) {
        if (std::strcmp(text, FORMAT_NAMES[i]) == 0) {
            return static_cast<output_format>(i);
        }
    }
    bad_input(std::string(known.name) + ": expected raw, png or points, got " + quoted(text));
}

const char* path_value(const option_spec& known, const char* text)
{
    if (text[0] == '\0') {
        bad_input(std::string(known.name) + ": the file name is empty");
    }
    return text;
}

// Stores one option's value in options. value is null for an option that takes none, so the cases
// for those must not read it. A bad value does not return from here.
void apply_option(const option_spec& known, const char* value, tool_options& options)
{
    constexpr const char* ANGLE = "an angle index 0..255";
    constexpr const char* OFFSET = "a signed 32-bit integer";
    switch (known.id) {
    case OPT_ROT_X: options.view.rot_x = static_cast<uint8_t>(integer_value(known, value, 0, 255, ANGLE)); break;
    case OPT_ROT_Y: options.view.rot_y = static_cast<uint8_t>(integer_value(known, value, 0, 255, ANGLE)); break;
    case OPT_ROT_Z: options.view.rot_z = static_cast<uint8_t>(integer_value(known, value, 0, 255, ANGLE)); break;
    case OPT_MOVE_X: options.view.move_x = static_cast<int32_t>(integer_value(known, value, INT32_MIN, INT32_MAX, OFFSET)); break;
    case OPT_MOVE_Y: options.view.move_y = static_cast<int32_t>(integer_value(known, value, INT32_MIN, INT32_MAX, OFFSET)); break;
    case OPT_SCALE: {
        // parse_scale writes view.scale only when it succeeds; both other results end the program
        // just below.
        const scale_parse result = parse_scale(value, options.view.scale);
        if (result == SCALE_NOT_LITERAL) {
            bad_input(std::string(known.name) +
                      ": expected a decimal or hexadecimal floating-point literal, got " + quoted(value));
        }
        if (result == SCALE_OUT_OF_RANGE) {
            bad_input(std::string(known.name) + ": " + quoted(value) +
                      " is beyond the single-precision range (largest finite 3.40282347e+38)");
        }
        break;
    }
    case OPT_OUTLINE: options.view.outline_mode = true; break;
    case OPT_BACKGROUND:
        options.background = static_cast<uint8_t>(integer_value(known, value, 0, 255, "a palette index 0..255"));
        break;
    case OPT_FORMAT: options.format = format_value(known, value); break;
    case OPT_OUTPUT:
        // "-" names standard output, as it names standard input for --ops.
        options.output_path = std::strcmp(value, "-") == 0 ? nullptr : path_value(known, value);
        break;
    case OPT_OPS: options.ops_path = path_value(known, value); break;
    // Nothing to store: parse_options has already marked --print-picture in given, from which
    // mode_of picks the mode, and it handles help and version before calling here.
    case OPT_PRINT_PICTURE:
    case OPT_HELP:
    case OPT_VERSION:
    case OPTION_COUNT: break;
    }
}

// The mode follows from which options were given, not from their order. With neither --ops nor
// --print-picture it is view mode, so an empty command line draws the default view.
tool_mode mode_of(const bool given[OPTION_COUNT])
{
    if (given[OPT_OPS] && given[OPT_PRINT_PICTURE]) {
        bad_input("--ops and --print-picture cannot be used together");
    }
    return given[OPT_OPS] ? MODE_OPS : given[OPT_PRINT_PICTURE] ? MODE_PICTURE : MODE_VIEW;
}

const char* mode_name(tool_mode mode)
{
    return mode == MODE_OPS ? "--ops" : mode == MODE_PICTURE ? "--print-picture" : "view mode";
}

// Options are read in any order; each may be given once. A long option takes
// its value as the next argument or after '=' (--rot-x=5), as tumbleton does;
// "--" ends the options. Which mode they belong to is checked once all are known.
tool_options parse_options(int argc, char** argv)
{
    tool_options options;
    bool given[OPTION_COUNT] = {};
    argument_walk walk{argc, argv};
    for (argument arg = next_argument<option_spec>(walk, OPTIONS); arg.kind != argument_kind::end;
         arg = next_argument<option_spec>(walk, OPTIONS)) {
        if (arg.kind != argument_kind::option) {
            bad_input((arg.kind == argument_kind::unknown ? "unknown option " + quoted(arg.name)
                                                          : "unexpected argument " + quoted(arg.text)) +
                      " (" + TOOL + " --help lists the options)");
        }
        const option_spec* known = &OPTIONS[arg.row];
        if (arg.inline_value && known->value_name == nullptr) {
            bad_input(std::string(known->name) + " takes no value");
        }
        if (known->id == OPT_HELP) {
            print_and_exit(HELP_TEXT);
        }
        if (known->id == OPT_VERSION) {
            print_and_exit(std::string(TOOL) + " " + TUMBLETON_VERSION + "\n");
        }
        if (given[known->id]) {
            bad_input(std::string(known->name) + " is given twice");
        }
        given[known->id] = true;
        if (known->value_name != nullptr && arg.value == nullptr) {
            bad_input(std::string(known->name) + ": missing value");
        }
        apply_option(*known, arg.value, options);
    }

    options.mode = mode_of(given);
    for (const option_spec& known : OPTIONS) {
        if (given[known.id] && (known.modes & options.mode) == 0) {
            bad_input(std::string(known.name) + " does not apply to " + mode_name(options.mode));
        }
    }
    if (options.mode == MODE_OPS && options.format == FORMAT_POINTS) {
        bad_input("--format points does not apply to --ops (it lists a view's points)");
    }
    if (options.mode == MODE_OPS && !given[OPT_BACKGROUND]) {
        options.background = OPS_BACKGROUND;
    }
    return options;
}

// Standard output under another name (/dev/stdout, /dev/fd/1, the file it is
// redirected to) is written as standard output, so that a file opened for
// appending keeps what it holds; and the output may not be the --ops input, by
// any name or link. Checked before anything is read or written.
void check_files(tool_options& options)
{
    const file_identity out = identity_of_descriptor(STDOUT_FILENO);
    if (options.output_path != nullptr && (descriptor_named(options.output_path) == STDOUT_FILENO ||
                                           identities_clash(identity_of_path(options.output_path), out))) {
        options.output_path = nullptr;
    }
    if (options.mode != MODE_OPS) {
        return;
    }
    const bool from_stdin = std::strcmp(options.ops_path, "-") == 0;
    const file_identity input = from_stdin ? identity_of_descriptor(STDIN_FILENO) : identity_of_path(options.ops_path);
    const file_identity output = options.output_path != nullptr ? identity_of_path(options.output_path) : out;
    if (identities_clash(input, output)) {
        bad_input((options.output_path != nullptr ? "-o " + quoted(options.output_path) : std::string("standard output")) +
                  " is the --ops input's own file (" + (from_stdin ? std::string("standard input") : quoted(options.ops_path)) +
                  "): the frame would overwrite it");
    }
}

// --- ops ---------------------------------------------------------------------

enum op_kind { OP_FILL, OP_OUTLINE, OP_LINE, OP_SPAN };

struct op_spec {
    const char* name;
    op_kind kind;
    // Excludes the colour, so an op line holds coordinates + 1 numbers after its name. It must not
    // exceed MAX_OP_COORDINATES, the size of the array parse_op fills.
    int32_t coordinates;       // then one colour
    // One name for each number in order, the colour's last; field_name picks from it by position,
    // so the count has to agree with coordinates.
    const char* field_names;   // for messages
};

constexpr op_spec OPS[] = {
    {"fill", OP_FILL, 6, "x1 y1 x2 y2 x3 y3 c"},
    {"outline", OP_OUTLINE, 6, "x1 y1 x2 y2 x3 y3 c"},
    {"line", OP_LINE, 4, "x1 y1 x2 y2 c"},
    {"span", OP_SPAN, 3, "xa xb y c"},
};

constexpr int32_t MAX_OP_COORDINATES = 6;

// One checked op, held by value with no reference to the text it came from. Coordinates are in the
// order of the op's field_names; a kind with fewer than six leaves the rest 0.
struct draw_op {
    op_kind kind;
    int16_t v[MAX_OP_COORDINATES];
    uint8_t colour;
};

// The file's whole contents; a file that cannot be read, or holds more than
// OPS_BYTES_MAX, is bad input. At most one chunk past the limit is read.
std::string read_ops_text(const char* path)
{
    const bool from_stdin = std::strcmp(path, "-") == 0;
    const std::string source = from_stdin ? std::string("standard input") : quoted(path);
    std::FILE* in = from_stdin ? stdin : std::fopen(path, "rb");
    if (in == nullptr) {
        bad_input(std::string("--ops: cannot open ") + quoted(path) + ": " + std::strerror(errno));
    }
    std::string text;
    char chunk[65536];
    size_t got = 0;
    // Stops on end of file, on an error or once the text is over the limit. A text of exactly
    // 4,194,304 bytes is still accepted: the loop tries one more read and gets nothing.
    while (text.size() <= OPS_BYTES_MAX && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        text.append(chunk, got);
    }
    if (text.size() > OPS_BYTES_MAX) {
        bad_input("--ops: " + source + " holds more than " + std::to_string(OPS_BYTES_MAX) +
                  " bytes (4 MiB), the most an ops list may");
    }
    // fread returns 0 both at the end of the file and on an error, so ferror has to decide. It and
    // errno are taken before fclose, which may change errno and leaves in unusable.
    const bool failed = std::ferror(in) != 0;
    const int read_errno = errno;
    if (!from_stdin) {
        std::fclose(in);
    }
    if (failed) {
        bad_input("--ops: cannot read " + source + ": " + std::strerror(read_errno));
    }
    return text;
}

bool is_blank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r';   // \r: a file with CRLF line ends
}

// Splits at runs of blanks, giving no empty fields: "line  1 2 " yields "line", "1" and "2", and a
// blank line yields an empty list. The views point into line's characters, so the text behind them
// must outlive the result.
std::vector<std::string_view> split_fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && !is_blank(line[i])) {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

const op_spec* find_op(std::string_view name)
{
    for (const op_spec& known : OPS) {
        if (name == known.name) {
            return &known;
        }
    }
    return nullptr;
}

// Names the number at a zero-based position for a message: for fill, index 3 gives "y2". The index
// must be below the number of names.
std::string field_name(const op_spec& known, int32_t index)
{
    const std::vector<std::string_view> names = split_fields(known.field_names);
    return std::string(names[static_cast<size_t>(index)]);
}

bool on_screen(int16_t x, int16_t y)
{
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT;
}

// One op line, already split into fields; where names the line in messages.
draw_op parse_op(const std::vector<std::string_view>& fields, const std::string& where)
{
    // fields must not be empty; parse_ops skips blank lines before calling.
    const op_spec* known = find_op(fields[0]);
    if (known == nullptr) {
        bad_input(where + "unknown op " + quoted(fields[0]) + " (fill, outline, line or span)");
    }
    // The count is settled before any number is read: fill needs 6 + 1 = 7 after its name, span 3
    // + 1 = 4. The loop below can then index fields freely, and fields.back() is sure to be the
    // colour.
    const size_t expected = static_cast<size_t>(known->coordinates) + 1;
    if (fields.size() - 1 != expected) {
        bad_input(where + known->name + " takes " + std::to_string(expected) + " numbers (" +
                  known->field_names + "), got " + std::to_string(fields.size() - 1));
    }
    draw_op op{known->kind, {}, 0};
    for (int32_t i = 0; i < known->coordinates; ++i) {
        int64_t value = 0;
        // fields[0] is the op's name, so coordinate i stands at i + 1. The 16-bit range checked
        // here makes the cast below exact.
        if (!parse_integer(fields[static_cast<size_t>(i) + 1], INT16_MIN, INT16_MAX, value)) {
            bad_input(where + known->name + " " + field_name(*known, i) +
                      ": expected a signed 16-bit coordinate, got " + quoted(fields[static_cast<size_t>(i) + 1]));
        }
        op.v[i] = static_cast<int16_t>(value);
    }
    int64_t colour = 0;
    if (!parse_integer(fields.back(), 0, 255, colour)) {
        bad_input(where + known->name + " c: expected a palette index 0..255, got " + quoted(fields.back()));
    }
    op.colour = static_cast<uint8_t>(colour);
    // draw_line does not clip: its callers keep both ends on the screen.
    if (op.kind == OP_LINE) {
        for (int32_t end = 0; end < 2; ++end) {
            if (!on_screen(op.v[2 * end], op.v[2 * end + 1])) {
                bad_input(where + "line end (" + std::to_string(op.v[2 * end]) + ", " +
                          std::to_string(op.v[2 * end + 1]) + ") is off the screen (x 0..319, y 0..199)");
            }
        }
    }
    return op;
}

std::vector<draw_op> parse_ops(const std::string& text, const char* path)
{
    const std::string source = std::strcmp(path, "-") == 0 ? std::string("stdin") : std::string(path);
    // The whole list is parsed before anything is drawn, so a bad last line means no op has been
    // applied. The first bad line ends the program.
    std::vector<draw_op> ops;
    std::string_view rest = text;
    for (int64_t line_number = 1; !rest.empty(); ++line_number) {
        const size_t end = rest.find('\n');
        // Without a final newline end is npos: substr then takes all that is left, and the next
        // line empties rest, which ends the loop.
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::vector<std::string_view> fields = split_fields(line);
        // Skipped lines still raise line_number, so messages match the file as an editor counts
        // it. A # after leading blanks also starts a comment, since the blanks are already gone.
        if (fields.empty() || fields[0][0] == '#') {
            continue;   // blank or a comment
        }
        // The prefix names the source and line, as in "--ops list.txt:3: ", and parse_op puts its
        // own message straight after it.
        ops.push_back(parse_op(fields, "--ops " + source + ":" + std::to_string(line_number) + ": "));
    }
    return ops;
}

void apply_op(uint8_t frame[FRAME_BYTES], const draw_op& op)
{
    const int16_t* v = op.v;
    switch (op.kind) {
    case OP_FILL: fill_triangle(frame, v[0], v[1], v[2], v[3], v[4], v[5], op.colour); break;
    case OP_OUTLINE: draw_triangle(frame, v[0], v[1], v[2], v[3], v[4], v[5], op.colour); break;
    case OP_LINE: draw_line(frame, v[0], v[1], v[2], v[3], op.colour); break;
    case OP_SPAN: fill_span(frame, v[0], v[1], v[2], op.colour); break;
    }
}

void render_ops(const std::vector<draw_op>& ops, uint8_t background, uint8_t frame[FRAME_BYTES])
{
    std::memset(frame, background, FRAME_BYTES);
    for (const draw_op& op : ops) {
        apply_op(frame, op);
    }
}

// --- output ------------------------------------------------------------------

std::string points_text(const int16_t proj_x[VERTEX_COUNT], const int16_t proj_y[VERTEX_COUNT])
{
    std::string text;
    for (int32_t v = 0; v < VERTEX_COUNT; ++v) {
        // int16_t is widened to int here, so each coordinate is printed as a signed decimal
        // number. Every line ends in a newline, the last one included.
        text += std::to_string(proj_x[v]) + " " + std::to_string(proj_y[v]) + "\n";
    }
    return text;
}

// A null path means standard output, as in tool_options. Either way a failed write ends the
// program with status 1, so returning means the write was reported as done.
void write_bytes(const char* path, const void* bytes, size_t length)
{
    std::string error;
    if (path != nullptr) {
        if (!replace_file_contents(path, bytes, length, error)) {
            fail(EXIT_WRITE_FAILED, "cannot write " + error);
        }
        return;
    }
    write_standard_output(bytes, length);
}

void write_frame(const tool_options& options, const uint8_t frame[FRAME_BYTES])
{
    // Only raw and PNG arrive here: main sends points to points_text, and parse_options refuses
    // them for --ops. Raw output is the frame's bytes as they are, with no header.
    if (options.format != FORMAT_PNG) {
        write_bytes(options.output_path, frame, FRAME_BYTES);
        return;
    }
    std::string error;
    const bool written = options.output_path != nullptr
                             ? write_png_file(options.output_path, frame, error)
                             : write_png_stream(stdout, frame, error);
    if (!written) {
        fail(EXIT_WRITE_FAILED, options.output_path != nullptr ? "cannot write " + error
                                                               : "cannot write standard output: " + error);
    }
}

// Windows opens the standard streams in text mode, which would make each byte 10
// of a frame 13 10 and drop 13s from --ops input: both are binary here, as on
// every other system.
void binary_standard_streams()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    binary_standard_streams();
    tool_options options = parse_options(argc, argv);
    check_files(options);
    static uint8_t frame[FRAME_BYTES];

    switch (options.mode) {
    case MODE_PICTURE:
        write_bytes(options.output_path, picture, PICTURE_BYTES);
        break;
    case MODE_OPS:
        render_ops(parse_ops(read_ops_text(options.ops_path), options.ops_path), options.background, frame);
        write_frame(options, frame);
        break;
    case MODE_VIEW: {
        int16_t proj_x[VERTEX_COUNT];
        int16_t proj_y[VERTEX_COUNT];
        render_frame(options.view, options.background, frame, proj_x, proj_y);
        if (options.format == FORMAT_POINTS) {
            const std::string text = points_text(proj_x, proj_y);
            write_bytes(options.output_path, text.data(), text.size());
        } else {
            write_frame(options, frame);
        }
        break;
    }
    }
    return 0;
}
