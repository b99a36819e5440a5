// A private X server for one test: Xvfb on a display number it picks itself
// (so tests running side by side never share one), ended with the test however
// the test ends. Also what the tests read back from it: screenshots in xwd's
// dump format, and the windows a process has mapped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;   // Xlib's Display

// A screenshot as 0xRRGGBB pixels, row by row.
struct x_image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;

    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// Decodes xwd's output (a ZPixmap of 24 or 32 bits a pixel). False when the
// dump is not one.
bool decode_xwd(const std::string& dump, x_image& image);

// A binary PPM a person can look at after a failure.
void save_ppm(const x_image& image, const std::string& path);

// What a window manager does when the window's close button is pressed: the
// window (as xdotool names it) is sent WM_DELETE_WINDOW on the connection.
void ask_window_to_close(_XDisplay* display, const std::string& window);

class xvfb_server {
public:
    xvfb_server() = default;
    ~xvfb_server();
    xvfb_server(const xvfb_server&) = delete;
    xvfb_server& operator=(const xvfb_server&) = delete;

    // Starts Xvfb with one screen of this size at depth 24 and waits until it
    // answers a client. False, with the reason in failure(), when it does not.
    // -noreset: an X server resets when its last client leaves, and a client
    // connecting during the reset is turned away; between the tests' own short
    // connections (xdotool, xwd) that would be any moment.
    bool start(int width = 1280, int height = 1024);
    void stop();

    bool running() const;
    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }

    // A shell command run with DISPLAY set to this server: its standard output
    // (standard error is dropped).
    std::string run(const std::string& command) const;

    // The whole screen, or one window by its id; width 0 when xwd gave nothing.
    x_image screenshot() const;
    x_image window_shot(const std::string& window) const;

    // The first visible window of a process, as xdotool names it; "" for none.
    std::string window_of(pid_t pid) const;

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string failure_;
};
