// A real terminal under an X server of the test's own, running the program:
// the pieces every such test needs, whichever terminal it starts. Keys are
// typed into the terminal's window and the window read back as a screenshot.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/waiting.h"
#include "tests/xvfb/xvfb_server.h"


// The frame the core renders for the reset view tilted face-on, on this background.
std::vector<uint8_t> face_on_frame(uint8_t background);

bool same_shot(const x_image& a, const x_image& b);

// A rectangle of screen pixels; width 0 for none.
struct pixel_box {
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const pixel_box&) const = default;
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    std::string text() const;
};

// The bounding box of the black pixels, leaving out border pixels at each edge
// of the shot (a terminal's own black edge), when they fill it: one black
// rectangle. Width 0 otherwise.
pixel_box black_box(const x_image& shot, int border = 0);

// The palette index whose colour the pixel shows (the first of equal ones).
uint8_t index_of(uint32_t pixel);

// Whether the pixel shows the colour within 3 in each channel.
bool near_colour(uint32_t pixel, uint8_t r, uint8_t g, uint8_t b);

// The first child of a process; -1 for none.
pid_t first_child(pid_t parent);

// The first child of a process that runs the named command (its comm); -1 for none.
pid_t child_named(pid_t parent, const std::string& name);

// One terminal on a fresh X server, running a shell that prints a line on the
// main screen (MAIN_SCREEN_LINE, as a prompt would stand there), then runs
//   PROGRAM_ENV PROGRAM --platform terminal --trace
// with its standard error in the file "trace" and its exit status in
// "status", then keeps the window open a while so what the program leaves
// behind can be looked at.
inline constexpr const char* MAIN_SCREEN_LINE = "the main screen";

class x_terminal_run {
public:
    // terminal: the command line that starts the terminal, up to where the
    // command it runs follows (e.g. "xterm -geometry 100x40+0+0 -e").
    // program_env: words before the program in the shell, e.g. variables.
    // The X screen is screen_width x screen_height.
    x_terminal_run(const std::string& terminal, const std::string& program_env = "LANG=C.UTF-8",
                   int screen_width = 1280, int screen_height = 1024);
    ~x_terminal_run();
    x_terminal_run(const x_terminal_run&) = delete;
    x_terminal_run& operator=(const x_terminal_run&) = delete;

    // The terminal's window is mapped.
    bool ready() const { return !window_.empty(); }
    void type(const std::string& keys) const;
    // Key names as xdotool knows them, several separated by spaces.
    void key(const std::string& names) const;
    x_image shot() const;
    // A file the shell wrote ("trace", "status"); "" before it exists.
    std::string file(const std::string& name) const;
    // The program: the child of the shell that this test's terminal runs
    // (never another test's); -1 until it has started.
    pid_t program() const;
    // The program holds its terminal in raw mode (waits up to timeout_ms).
    bool wait_for_raw_mode(int32_t timeout_ms = 30000) const;
    // The program waits for a key: asleep in poll, using no CPU for half a
    // second (waits up to timeout_ms). Raw mode alone comes before the help is
    // written.
    bool wait_until_waiting_for_key(int32_t timeout_ms = 60000) const;

    xvfb_server server;

private:
    std::string folder_;
    pid_t terminal_ = -1;
    std::string window_;
};

// Turns the demo off: '.' once, since it toggles, then waits until two looks at
// the window a second apart agree, however slowly a loaded machine draws.
bool stop_demo(const x_terminal_run& run, int32_t timeout_ms = 60000);

// The view reset and turned face-on: '0' and 64 Ups.
void turn_face_on(const x_terminal_run& run);

// Ends the program by SIGTERM, or else by Esc, and waits up to timeout_ms for
// the exit status the shell wrote; -1 when it did not end.
int32_t end_program(const x_terminal_run& run, pid_t program, bool by_signal, int32_t timeout_ms = 30000);

// A screenshot once three in a row, 400 ms apart, agree; width 0 if none do
// within timeout_ms.
x_image settled_shot(const x_terminal_run& run, int32_t timeout_ms = 60000);
