/*
 * Runs Xvfb as a child process and turns what command-line clients print about it into values a
 * test can check. start() forks the server, learns its display number through a pipe and returns
 * true once a client gets an answer; stop() ends and reaps the child, and the destructor calls it.
 * run() points a shell command at that display, and the screenshot and window lookups are built on
 * it, so they need a started server. Screenshots pass through decode_xwd(), which checks the dump
 * before filling an image.
 */
#include "tests/xvfb/xvfb_server.h"

#include "tests/support/command_output.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

// Applies to each wait for a byte of the display number, then afresh to the wait for a first
// answer, so start() can take longer than this in total.
constexpr int START_PATIENCE_MS = 20000;

// The caller guarantees four bytes at offset. Reading them as unsigned keeps a byte such as 0xFF
// from sign-extending over the others; 00 00 01 40 gives 320.
uint32_t big_endian(const std::string& data, size_t offset)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data() + offset);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}


}  // namespace

bool decode_xwd(const std::string& data, x_image& image)
{
    // The highest field read below is 19, which ends at byte 80, so this one check covers them
    // all.
    if (data.size() < 100) {
        return false;
    }
    auto field = [&](int index) { return big_endian(data, 4 * static_cast<size_t>(index)); };
    const uint32_t header_size = field(0);
    const uint32_t format = field(2);
    const int width = static_cast<int>(field(4));
    const int height = static_cast<int>(field(5));
    const uint32_t byte_order = field(7);
    const uint32_t pixel_bytes = field(11) / 8;   // Xvfb's depth 24 may pack 3 bytes a pixel
    const uint32_t bytes_per_line = field(12);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const uint32_t colours = field(19);
    // Pixels follow the header and a colour table of 12-byte entries: a 104-byte header with 256
    // colours puts them at 104 + 3072 = 3176.
    const size_t pixels_at = header_size + 12 * static_cast<size_t>(colours);
    // Format 2 is ZPixmap. Rows may be padded but not short, and a refused dump leaves image
    // untouched.
    if (format != 2 || (pixel_bytes != 3 && pixel_bytes != 4) || width <= 0 || height <= 0 ||
        bytes_per_line < pixel_bytes * width || data.size() < pixels_at + static_cast<size_t>(height) * bytes_per_line) {
        return false;
    }
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const uint8_t*>(data.data() + pixels_at + static_cast<size_t>(y) * bytes_per_line);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = line + pixel_bytes * x;
            uint32_t value = 0;
            for (uint32_t i = 0; i < pixel_bytes; ++i) {
                // Byte order 0 means least significant first; otherwise the index is mirrored, so
                // with 4 bytes i = 0 takes p[3].
                value |= uint32_t{p[byte_order == 0 ? i : pixel_bytes - 1 - i]} << (8 * i);
            }
            uint32_t rgb = 0;
            for (uint32_t mask : masks) {   // the byte no mask covers (alpha) is not colour
                // Mask 0xFF00 on value 0x123456 leaves 0x3400, shifted down by 8 to 0x34. A zero
                // mask is handled apart because __builtin_ctz(0) is undefined.
                rgb = rgb << 8 | (mask == 0 ? 0 : (value & mask) >> __builtin_ctz(mask) & 0xFF);
            }
            image.rgb[static_cast<size_t>(y) * width + x] = rgb;
        }
    }
    return true;
}

void save_ppm(const x_image& image, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (uint32_t rgb : image.rgb) {
        const char bytes[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
        out.write(bytes, 3);
    }
}

void ask_window_to_close(Display* display, const std::string& window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    // Parsed as decimal; an empty string, window_of()'s answer for no window, makes stoul throw.
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
}

xvfb_server::~xvfb_server()
{
    stop();
}

bool xvfb_server::start(int width, int height)
{
    stop();
    int fds[2];
    if (pipe(fds) != 0) {
        failure_ = "no pipe for -displayfd";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);   // a test that dies takes its server with it
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
        close(fds[0]);
        // Xvfb picks the first free display number and writes it to -displayfd
        // once it takes clients. No TCP, no socket file or lock file left in /tmp.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-nolisten", "unix", "-nolock", "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this end open, a child that died early would never show as end of
    // file, and the read below would wait out its full time.
    close(fds[1]);
    std::string number;
    pollfd ready = {fds[0], POLLIN, 0};
    // Ends at the newline, a timeout, end of file or an error; "99\n" gives "99".
    for (char c = 0; poll(&ready, 1, START_PATIENCE_MS) == 1 && read(fds[0], &c, 1) == 1 && c != '\n';) {
        number += c;
    }
    close(fds[0]);
    if (pid_ < 0 || number.empty()) {
        failure_ = pid_ < 0 ? "cannot fork for Xvfb" : "Xvfb named no display (is it installed?)";
        stop();
        return false;
    }
    display_ = ":" + number;
    // Named is not yet serving every client: wait until one gets an answer.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_PATIENCE_MS);
    // No output means no connection yet; running() cuts the wait short if the server has died.
    while (run("xdotool getdisplaygeometry").empty()) {
        if (std::chrono::steady_clock::now() > give_up || !running()) {
            failure_ = "Xvfb on " + display_ + " does not answer";
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void xvfb_server::stop()
{
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

bool xvfb_server::running() const
{
    // With WNOHANG, 0 means the child has not exited; its pid or -1 both count as not running.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

std::string xvfb_server::run(const std::string& command) const
{
    return command_output("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
}

x_image xvfb_server::screenshot() const
{
    x_image image;
    // The result can be ignored, since a failed decode leaves the default image of width 0.
    decode_xwd(run("xwd -root -silent"), image);
    return image;
}

x_image xvfb_server::window_shot(const std::string& window) const
{
    x_image image;
    decode_xwd(run("xwd -silent -id " + window), image);
    return image;
}

std::string xvfb_server::window_of(pid_t pid) const
{
    std::string found = run("xdotool search --onlyvisible --pid " + std::to_string(pid));
    // Without a newline, find gives npos and substr keeps the whole text, so empty stays empty.
    return found.substr(0, found.find('\n'));
}
