// The terminal as the PC: text mode is the terminal as it is, mode 13h is the
// alternate screen drawn in half-block cells, the keyboard arrives as bytes and
// escape sequences, and the retrace is the program's own 70.086 Hz clock.
//
// Output never blocks the demo: frames go into a pending buffer written as fast
// as the terminal takes it, and a frame presented while the previous one is
// still on its way is not queued; the newest frame goes out once the terminal
// has caught up.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backends/terminal/terminal_backend.h"
#include "pc/key_queue.h"
#include "pc/pc.h"
#include "pc/retrace_clock.h"
#include "backends/terminal/term_caps.h"
#include "backends/terminal/term_frame.h"
#include "backends/terminal/term_input.h"
#include "backends/terminal/term_keys.h"
#include "backends/terminal/term_kitty.h"
#include "backends/terminal/term_modes.h"
#include "backends/terminal/term_probe.h"
#include "backends/terminal/term_sixel.h"

namespace {

// How long a read ending in Esc waits for the rest of a sequence.
constexpr int64_t ESCAPE_WAIT_NS = 40000000;
constexpr int64_t FOREVER = -1;

int output_fd = -1;
bool graphics = false;
colour_depth depth = colour_depth::true_colour;
cell_features features;

// How the picture is drawn: --graphics, settled by asking the terminal for auto.
graphics_choice graphics_wanted = graphics_choice::automatic;
bool use_sixel = false;          // settled at the first mode set
cell_pixels answered_cell{0, 0}; // CSI 16 t, beside what TIOCGWINSZ tells
sixel_picture sixels;
bool use_kitty = false;
kitty_picture kitty;
bool trace = false;
bool asked = false;              // the terminal has been asked what it can do
// What --trace says of the terminal, held until the terminal is the shell's
// again when standard error is the terminal; set once, before the frames.
std::string trace_text;
std::atomic<bool> trace_text_held{false};
// The start-up exchange is under way: a signal now has no trace_text to tell.
std::atomic<bool> asking{false};
constexpr char ASKING_TRACE[] = "tumbleton: terminal: the program ended while asking what it can do\n";
constexpr int64_t ANSWER_WAIT_NS = 1000000000;   // a terminal that answers nothing
terminal_picture picture;

std::string pending;          // bytes the terminal has not taken yet
size_t pending_sent = 0;
bool frame_waiting = false;   // a presented frame not yet encoded for the terminal
bool cut_short = false;       // output was dropped mid-way: cancel any open sequence first
bool output_gone = false;

// What --trace tells at the end: how many presented frames the terminal took.
// A frame counts as sent once its last byte is written (one that changes
// nothing needs none); a frame dropped for a newer one, or cut short, does not.
// Atomic, as a signal that ends the program tells them too.
std::atomic<int64_t> frames_presented{0};
std::atomic<int64_t> frames_sent{0};
std::atomic<int64_t> bytes_sent{0};             // all written while the picture was up
bool presented_waiting = false;     // the waiting frame is a presented one, not only a redraw
bool pending_frame = false;         // pending holds a presented frame
std::atomic<int64_t> first_presented_ns{-1};
std::atomic<int64_t> last_presented_ns{-1};

constexpr int32_t MAX_READS_AT_ONCE = 256;   // a terminal that never stops sending still lets frames go out
input_reader reader;          // the terminal's bytes, as answers and keys
int64_t input_time_ns = 0;    // when the last bytes were read
bool input_gone = false;      // the terminal hung up: every read is Esc from now on

// Decoded console codes, oldest first. The program takes at most one key a frame,
// but the terminal is read whenever it sends, however full this is, so that its
// own buffer never fills and a Ctrl+C behind a long paste reaches the terminal's
// line discipline (and so the program, as SIGINT) at once. Keys that find the
// queue full are dropped, as a full PC keyboard buffer drops them.
key_queue keys;

retrace_time retrace_origin;  // the mode set

// The retrace clock's own clock, in nanoseconds: every deadline here is on it.
int64_t nanoseconds_of(retrace_time at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

int64_t now_ns()
{
    return nanoseconds_of(std::chrono::steady_clock::now());
}

// ----- keys

bool key_ready()
{
    return !key_queue_empty(keys) || input_gone;
}

// A key's unfinished sequence is settled once no more came for the escape wait.
void settle_input()
{
    int64_t now = now_ns();
    if (reader.unsettled(now) && now - input_time_ns >= ESCAPE_WAIT_NS) {
        reader.settle(now, keys);
    }
}

// When the terminal hangs up, the keys still queued are of no use: the next
// read is Esc, at once.
void hang_up()
{
    input_gone = true;
    key_queue_clear(keys);
}

// Reads all the terminal has sent, without waiting. Only while in raw mode.
void read_input()
{
    for (int32_t reads = 0; reads < MAX_READS_AT_ONCE && !input_gone; ++reads) {
        struct pollfd readable = {STDIN_FILENO, POLLIN, 0};
        if (poll(&readable, 1, 0) <= 0) {
            break;
        }
        uint8_t bytes[4096];
        ssize_t got = (readable.revents & POLLIN) != 0 ? read(STDIN_FILENO, bytes, sizeof bytes) : 0;
        if (got > 0) {
            input_time_ns = now_ns();
            reader.feed(bytes, static_cast<int32_t>(got), input_time_ns, keys);
        } else if (got < 0 && errno == EIO && !modes_in_foreground()) {
            break;   // read from the background: the program stops at its next look at the terminal
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            hang_up();   // readable but empty, or an error
        } else {
            break;
        }
    }
    settle_input();
}

// ----- output

void drop_pending()
{
    cut_short = cut_short || pending_sent > 0;
    presented_waiting = presented_waiting || pending_frame;   // the redraw sends it (or a newer one)
    pending_frame = false;
    pending.clear();
    pending_sent = 0;
}

void write_pending()
{
    if (!modes_in_foreground()) {
        return;   // nothing over the shell: the frame loop stops at its next look at the terminal
    }
    while (!output_gone && pending_sent < pending.size()) {
        ssize_t written = write(output_fd, pending.data() + pending_sent, pending.size() - pending_sent);
        if (written > 0) {
            pending_sent += static_cast<size_t>(written);
            bytes_sent += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            output_gone = true;   // the terminal is gone; nothing more to show
        }
    }
    if (pending_frame && !output_gone && pending_sent == pending.size()) {
        ++frames_sent;
    }
    pending_frame = false;
    pending.clear();
    pending_sent = 0;
}

// The terminal's size in cells, and its cell size in pixels by its window size
// and as the image is placed by (0 x 0 when unknown).
struct terminal_geometry {
    int32_t columns;
    int32_t rows;
    cell_pixels by_window;
    cell_pixels cell;
};

terminal_geometry geometry_now()
{
    struct winsize size;
    if (ioctl(output_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        size = {24, 80, 0, 0};
    }
    terminal_geometry geometry;
    geometry.columns = size.ws_col;
    geometry.rows = size.ws_row;
    geometry.by_window = {size.ws_xpixel / size.ws_col, size.ws_ypixel / size.ws_row};
    geometry.cell = agreed_cell_size(geometry.by_window, answered_cell);
    return geometry;
}

// For --graphics sixel on a terminal that tells no cell size: a common one.
constexpr cell_pixels SIXEL_CELL_GUESS = {10, 20};

cell_rect terminal_rect()
{
    terminal_geometry geometry = geometry_now();
    return fit_picture(geometry.columns, geometry.rows);
}

sixel_box terminal_sixel_box()
{
    terminal_geometry geometry = geometry_now();
    cell_pixels cell = geometry.cell.width > 0 ? geometry.cell : SIXEL_CELL_GUESS;
    return place_sixel(geometry.columns, geometry.rows, cell.width, cell.height);
}

void redraw_whole()
{
    drop_pending();
    if (use_kitty) {
        terminal_geometry geometry = geometry_now();
        // A terminal that tells no cell size: cells twice as tall as wide.
        cell_pixels cell = geometry.cell.width > 0 ? geometry.cell : cell_pixels{1, 2};
        kitty_reset(kitty, place_kitty(geometry.columns, geometry.rows, cell.width, cell.height));
    } else if (use_sixel) {
        sixel_reset(sixels, terminal_sixel_box());
    } else {
        picture_reset(picture, terminal_rect(), depth, features);
    }
    frame_waiting = true;
}

void encode_waiting_frame()
{
    if (cut_short) {
        // CAN ends a sixel image or an escape sequence cut short; kitty reads an
        // image command on to its ST, past a CAN.
        pending += use_kitty ? "\x1b\\" : "\x18";
        cut_short = false;
    }
    if (use_kitty) {
        encode_kitty(vga_frame_memory_contents(), kitty, pending);
    } else if (use_sixel) {
        encode_sixel(vga_frame_memory_contents(), sixels, pending);
    } else {
        encode_frame(vga_frame_memory_contents(), picture, pending);
    }
    frame_waiting = false;
    pending_frame = presented_waiting;
    presented_waiting = false;
}

// In the background the program stops until it is brought back; it comes back
// as after any stop: its modes and screen taken again, the frame redrawn whole
// and the retrace clock restarted from now, so no missed frames are made up.
void handle_signal_flags()
{
    bool stopped = modes_wait_for_foreground();
    if (modes_take_resumed() || stopped) {
        modes_reapply();
        retrace_origin = std::chrono::steady_clock::now();
        if (graphics) {
            redraw_whole();
        }
    }
    if (modes_take_resized() && graphics) {
        redraw_whole();
    }
}

// Keeps the terminal fed and read until deadline_ns (FOREVER: no limit), or
// until a key is ready when for_key. Sleeps in ppoll in between: no busy wait.
void serve_until(int64_t deadline_ns, bool for_key)
{
    for (;;) {
        handle_signal_flags();
        if (graphics && frame_waiting && pending.empty()) {
            encode_waiting_frame();
        }
        write_pending();
        read_input();
        if (for_key && key_ready()) {
            return;
        }
        int64_t now = now_ns();
        int64_t wake = deadline_ns;
        if (wake != FOREVER && now >= wake) {
            return;
        }
        if (reader.unsettled(now)) {
            // An unfinished key sequence: look again once its wait is over.
            int64_t settle = input_time_ns + ESCAPE_WAIT_NS;
            wake = wake == FOREVER ? settle : std::min(wake, settle);
        }
        struct pollfd fds[2];
        nfds_t count = 0;
        if (!input_gone) {
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (!pending.empty() && !output_gone) {
            fds[count++] = {output_fd, POLLOUT, 0};
        }
        struct timespec timeout;
        if (wake != FOREVER) {
            int64_t left = wake > now ? wake - now : 0;
            timeout.tv_sec = static_cast<time_t>(left / 1000000000LL);
            timeout.tv_nsec = static_cast<long>(left % 1000000000LL);
        }
        ppoll(fds, count, wake == FOREVER ? nullptr : &timeout, modes_wait_mask());
    }
}

// ----- the backend table

void terminal_console_write(const char* text, size_t length)
{
    if (graphics) {
        pending.append(text, length);   // kept in order with the frames
        return;
    }
    write_within(output_fd, text, length, -1);
}

// Ctrl+C reads as 3 here: the break keys are keys while the program waits for one.
uint8_t terminal_read_key()
{
    if (!key_ready()) {
        modes_set_input(input_mode::raw_codes);
        serve_until(FOREVER, true);
        modes_set_input(graphics ? input_mode::raw_signals : input_mode::raw_codes);
    }
    return !input_gone && !key_queue_empty(keys) ? key_queue_pop(keys) : KEY_ESC;
}

bool terminal_key_waiting()
{
    read_input();
    return key_ready();
}

// Text built in a fixed buffer with nothing that allocates or takes a lock, as
// the last --trace lines are also written from the handler of a signal that
// ends the program.
struct trace_line {
    char text[200];
    size_t length = 0;
};

void put_text(trace_line& line, const char* text)
{
    while (*text != '\0' && line.length < sizeof line.text) {
        line.text[line.length++] = *text++;
    }
}

// std::to_chars neither allocates nor looks at the locale.
void put_number(trace_line& line, int64_t value)
{
    char* end = line.text + sizeof line.text;
    line.length = static_cast<size_t>(std::to_chars(line.text + line.length, end, value).ptr - line.text);
}

void put_fixed(trace_line& line, double value, int32_t decimals)
{
    char* end = line.text + sizeof line.text;
    line.length = static_cast<size_t>(
        std::to_chars(line.text + line.length, end, value, std::chars_format::fixed, decimals).ptr - line.text);
}

// The line about the frames, over the time the presented ones were shown:
// from the first to the retrace after the last.
trace_line frames_trace()
{
    int64_t presented = frames_presented.load(), sent = frames_sent.load(), bytes = bytes_sent.load();
    double seconds = presented > 0 ? static_cast<double>(last_presented_ns.load() - first_presented_ns.load()) / 1e9 +
                                         1.0 / RETRACE_HZ
                                   : 0.0;
    trace_line line;
    put_text(line, "tumbleton: ");
    put_number(line, sent);
    put_text(line, " of ");
    put_number(line, presented);
    put_text(line, " frames sent to the terminal in ");
    put_fixed(line, seconds, 2);
    put_text(line, " s (");
    put_fixed(line, seconds > 0 ? static_cast<double>(sent) / seconds : 0.0, 1);
    put_text(line, " a second), ");
    put_number(line, bytes);
    put_text(line, " bytes (");
    put_number(line, sent > 0 ? bytes / sent : 0);
    put_text(line, " a frame)\n");
    return line;
}

// What --trace says last, once the terminal is the shell's again: what was held
// of the terminal's answers, then the frames. timeout_ms -1 waits as long as
// standard error takes; a signal's handler waits a little at most.
void say_trace_end(int32_t timeout_ms)
{
    trace_line frames = frames_trace();
    if (timeout_ms < 0) {
        if (trace_text_held.load()) {
            write_within(STDERR_FILENO, trace_text.data(), trace_text.size(), -1);
        }
        write_within(STDERR_FILENO, frames.text, frames.length, -1);
        return;
    }
    if (asking.load() && !write_when_room(STDERR_FILENO, ASKING_TRACE, sizeof ASKING_TRACE - 1, timeout_ms)) {
        return;
    }
    if (!asking.load() && trace_text_held.load() &&
        !write_when_room(STDERR_FILENO, trace_text.data(), trace_text.size(), timeout_ms)) {
        return;
    }
    write_when_room(STDERR_FILENO, frames.text, frames.length, timeout_ms);
}

// When a signal ends the program.
void say_last_words()
{
    constexpr int32_t LAST_WORDS_TIMEOUT_MS = 1000;
    say_trace_end(LAST_WORDS_TIMEOUT_MS);
}

std::string size_text(cell_pixels cell)
{
    return std::to_string(cell.width) + " x " + std::to_string(cell.height);
}

// The cell size the pictures are placed by, and where it comes from.
std::string describe_cell(const terminal_geometry& geometry)
{
    bool window_known = geometry.by_window.width > 0 && geometry.by_window.height > 0;
    bool answer_known = answered_cell.width > 0 && answered_cell.height > 0;
    if (!window_known && !answer_known) {
        return "cell size not told";
    }
    std::string text = "cell " + size_text(geometry.cell) + " pixels";
    if (window_known && answer_known && (geometry.by_window.width != answered_cell.width ||
                                         geometry.by_window.height != answered_cell.height)) {
        return text + " (the smaller of its window size's " + size_text(geometry.by_window) + " and its answer's " +
               size_text(answered_cell) + ")";
    }
    return text + (!answer_known ? " (by its window size)" : !window_known ? " (by its answer)" : "");
}

std::string describe_drawing()
{
    if (use_kitty) {
        return "kitty graphics";
    }
    if (use_sixel) {
        sixel_box box = terminal_sixel_box();
        return "sixel images of " + std::to_string(box.width) + " x " + std::to_string(box.height) + " pixels";
    }
    return std::string(features.spaces_only ? "coloured spaces" : "half blocks") +
           (features.repeat ? " with REP" : features.erase ? " with ECH" : "") +
           (depth == colour_depth::true_colour ? ", 24-bit colour" : ", 256 colours");
}

// Once, on the alternate screen before the first frame: the queries, then the
// answers up to DA1's or for at most a second. Keys typed meanwhile are kept.
void ask_terminal()
{
    asked = true;
    if (trace) {
        asking.store(true);   // a signal from now on still gets the closing line
        modes_set_last_words(say_last_words);
    }
    bool utf8 = !features.spaces_only;
    std::string queries = probe_queries(utf8);
    write_within(output_fd, queries.data(), queries.size(), 1000);
    int64_t give_up_at = now_ns() + ANSWER_WAIT_NS;
    reader.asked(probe_cursor_reports(utf8), now_ns());
    for (;;) {
        read_input();
        int64_t now = now_ns();
        if (reader.answers().answered || input_gone || now >= give_up_at) {
            break;
        }
        int64_t wake = give_up_at;
        if (reader.unsettled(now)) {
            wake = std::min(wake, input_time_ns + ESCAPE_WAIT_NS);
        }
        int64_t left = std::max<int64_t>(wake - now, 0);
        struct pollfd readable = {STDIN_FILENO, POLLIN, 0};
        struct timespec timeout = {static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
        ppoll(&readable, 1, &timeout, modes_wait_mask());
    }

    const terminal_answers& answers = reader.answers();
    if (answers.true_colour) {
        depth = colour_depth::true_colour;
    }
    // xterm draws each character a REP repeats on its own: a screen of repeated
    // cells costs it hundreds of times the drawing of the same cells sent as
    // text, so a large picture falls behind the frames (and xterm then passes no
    // keys on). It clears cells with ECH as fast as it takes text, in the
    // background colour in force, and that carries runs of one colour in about
    // as few bytes.
    features.repeat = answers.repeat && !answers.xterm;
    features.erase = answers.xterm;
    // A UTF-8 locale over a terminal that reads bytes as Latin-1 (a login from
    // one): the half blocks would come out as garbage, spaces do not.
    if (answers.not_utf8) {
        features.spaces_only = true;
    }
    answered_cell = {answers.cell_width, answers.cell_height};
    terminal_geometry geometry = geometry_now();
    // Sixel needs the whole palette in its registers and the cell size to place
    // the image.
    bool sixel_fits = answers.sixel && answers.colour_registers >= VGA_COLOURS && geometry.cell.width > 0;
    use_kitty = graphics_wanted == graphics_choice::kitty ||
                (graphics_wanted == graphics_choice::automatic && answers.kitty_graphics);
    use_sixel = !use_kitty && (graphics_wanted == graphics_choice::sixel ||
                               (graphics_wanted == graphics_choice::automatic && sixel_fits));
    if (use_kitty) {
        modes_set_leave_first(KITTY_DELETE);
    }
    if (trace) {
        trace_text = "tumbleton: " + describe_answers(answers) + "; " + describe_cell(geometry) + "; drawing in " +
                     describe_drawing() + "\n";
        if (isatty(STDERR_FILENO) != 1) {
            write_within(STDERR_FILENO, trace_text.data(), trace_text.size(), -1);
        } else {
            trace_text_held.store(true);
        }
        asking.store(false);
    }
}

void terminal_set_video_mode(uint8_t mode)
{
    if (mode == VIDEO_MODE_GRAPHICS) {
        if (!graphics) {
            modes_set_screen(true);
            modes_set_input(input_mode::raw_signals);
            graphics = true;
        }
        if (!asked) {
            ask_terminal();
        }
        redraw_whole();   // the cleared frame memory: a black screen
        presented_waiting = false;
        retrace_origin = std::chrono::steady_clock::now();
        serve_until(now_ns(), false);
    } else if (mode == VIDEO_MODE_TEXT && graphics) {
        // The main screen comes back as it was; a terminal's history is not wiped.
        drop_pending();
        graphics = false;
        modes_set_screen(false);
        modes_set_input(input_mode::raw_codes);
    }
}

// The start of the next retrace after now: a frame that took too long has missed
// the one it aimed at, as on the VGA. The terminal is fed while it waits.
void terminal_wait_retrace()
{
    serve_until(nanoseconds_of(next_retrace(retrace_origin, std::chrono::steady_clock::now())), false);
}

void terminal_scan_out(const uint8_t*)
{
    int64_t now = now_ns();
    last_presented_ns = now;
    if (first_presented_ns < 0) {
        first_presented_ns = now;
    }
    ++frames_presented;   // last: the times are there before anything tells of them
    presented_waiting = true;
    frame_waiting = true;
    if (pending.empty()) {
        encode_waiting_frame();
    }
    write_pending();
}

int terminal_close(int status)
{
    terminal_set_video_mode(VIDEO_MODE_TEXT);
    modes_close();
    if (trace && asked) {
        say_trace_end(-1);
    }
    if (output_fd != STDOUT_FILENO) {
        close(output_fd);
    }
    output_fd = -1;
    return status;
}

const platform_backend TERMINAL_BACKEND = {
    terminal_console_write, terminal_read_key, terminal_key_waiting, terminal_set_video_mode,
    terminal_wait_retrace,  terminal_scan_out, terminal_close,
};

// A description of the terminal of its own, so that non-blocking writes leave the
// shell's standard output as it was.
int open_output()
{
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const char* name = ttyname(STDOUT_FILENO);
    int fd = name != nullptr ? open(name, flags) : -1;
    if (fd < 0) {
        fd = open("/proc/self/fd/1", flags);
    }
    return fd >= 0 ? fd : STDOUT_FILENO;   // last resort: blocking writes
}

}  // namespace

bool terminal_available()
{
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

const platform_backend* terminal_open(const terminal_settings& settings)
{
    trace = settings.trace;
    graphics_wanted = settings.graphics;
    if (trace && isatty(STDERR_FILENO) == 0) {
        platform_trace_frames(STDERR_FILENO);   // never drawn over the picture
    }
    if (!terminal_available()) {
        std::fprintf(stderr,
                     "tumbleton: --platform terminal needs a terminal on standard input and output; "
                     "use --platform headless to run without one\n");
        return nullptr;
    }
    const char* colorterm = std::getenv("COLORTERM");
    terminal_caps caps = read_terminal_caps(std::getenv("TERM"), colorterm);
    if (!caps.usable) {
        std::fprintf(stderr, "tumbleton: %s; use --platform headless to run without a terminal\n", caps.why.c_str());
        return nullptr;
    }
    output_fd = open_output();
    if (!modes_open(STDIN_FILENO, output_fd, caps.alternate_screen)) {
        std::fprintf(stderr, "tumbleton: cannot read the terminal's modes: %s\n", std::strerror(errno));
        if (output_fd != STDOUT_FILENO) {
            close(output_fd);
        }
        return nullptr;
    }
    depth = depth_from_colorterm(colorterm);
    features.spaces_only = !locale_is_utf8();
    modes_wait_for_foreground();   // started in the background: wait for fg before taking the terminal
    // Keys typed from now on wait for the program as on a PC: not echoed over the
    // help text, and a Ctrl+C typed while it prints is still the key 3.
    modes_set_input(input_mode::raw_codes);
    return &TERMINAL_BACKEND;
}
