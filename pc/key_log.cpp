#include "pc/key_log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "pc/key_script.h"
#include "pc/pc.h"

namespace {

// The frame counts are read by a signal handler, or by the window's signal
// thread, while the program runs on.
std::atomic<bool> logging{false};
std::atomic<uint64_t> frames{0};        // presented so far
std::atomic<uint64_t> last_read_at{0};  // frames presented when the last key was read
std::atomic<bool> ended{false};
std::atomic<int> write_error{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "read inside a signal handler");

int log_fd = -1;
std::string kept;              // the script so far, when kept in memory
std::atomic<bool> any_token{false};
bool extended_pending = false; // a 0 was read: its scan code comes next
std::atomic<uint64_t> pending_at{0};  // frames presented when that 0 was read

// write(2) until every byte is out; async-signal-safe.
void write_all(const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t done = write(log_fd, bytes, length);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            write_error = done < 0 ? errno : EIO;
            return;
        }
        bytes += done;
        length -= static_cast<size_t>(done);
    }
}

void emit(const std::string& text)
{
    if (log_fd >= 0) {
        write_all(text.data(), text.size());
    } else {
        kept += text;
    }
}

// One "wait:N" in buffer (32 bytes), by hand: no formatting function is safe in
// a handler.
size_t format_wait(uint64_t frame_count, char* buffer)
{
    const char PREFIX[] = "wait:";
    size_t length = 0;
    for (const char* c = PREFIX; *c != '\0'; ++c) {
        buffer[length++] = *c;
    }
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + frame_count % 10);
        frame_count /= 10;
    } while (frame_count > 0);
    while (count > 0) {
        buffer[length++] = digits[--count];
    }
    return length;
}

// The wait of frame_count frames, through put(bytes, length): a wait longer than
// a script's wait:N may be is several, which add up.
template <typename Put>
void put_wait(uint64_t frame_count, Put put)
{
    for (bool first = true; frame_count > 0; first = false) {
        const uint64_t part = frame_count < WAIT_FRAMES_MAX ? frame_count : WAIT_FRAMES_MAX;
        char wait[32];
        if (!first) {
            put(" ", 1);
        }
        put(wait, format_wait(part, wait));
        frame_count -= part;
    }
}

// A key's token, read once `now` frames were presented, after the wait since the
// key before it; each wait begins a line.
void emit_key(const uint8_t* codes, uint8_t length, uint64_t now)
{
    std::string text;
    if (now > last_read_at.load()) {
        text += any_token ? "\n" : "";
        put_wait(now - last_read_at.load(), [&text](const char* bytes, size_t count) { text.append(bytes, count); });
        text += " ";
    } else if (any_token) {
        text += " ";
    }
    text += key_token(codes, length);
    // Counted as written before it is: a signal between the two ends the script
    // at this frame without the key, which the run read but never acted on.
    any_token = true;
    last_read_at = now;
    emit(text);
}

// The end of the script through put: the half of a pair that was read, then the
// trailing wait. Async-signal-safe when put is.
template <typename Put>
void put_end(Put put)
{
    bool written = any_token;
    uint64_t since = last_read_at.load();
    if (extended_pending) {
        if (pending_at.load() > since) {
            put(written ? "\n" : "", written ? 1 : 0);
            put_wait(pending_at.load() - since, put);
            since = pending_at.load();
            written = true;
        }
        put(written ? " #0" : "#0", written ? 3 : 2);
        written = true;
    }
    const uint64_t after = frames.load() - since;
    if (after > 0) {
        put(written ? "\n" : "", written ? 1 : 0);
        put_wait(after, put);
        written = true;
    }
    if (written) {
        put("\n", 1);
    }
}

}  // namespace

void key_log_start(int fd)
{
    log_fd = fd;
    kept.clear();
    any_token = false;
    extended_pending = false;
    frames = 0;
    last_read_at = 0;
    ended = false;
    write_error = 0;
    logging = true;
}

void key_log_stop()
{
    logging = false;
    log_fd = -1;
    kept.clear();
}

void key_log_code_read(uint8_t code)
{
    if (!logging || ended) {
        return;
    }
    const uint64_t now = frames.load();
    if (extended_pending) {
        // A pair read in one frame is one token; read across frames (a blocking
        // read took the 0 and the frame loop its scan code), each code is its own.
        extended_pending = false;
        const uint8_t pair[2] = {KEY_EXTENDED, code};
        if (pending_at.load() == now) {
            emit_key(pair, 2, now);
        } else {
            emit_key(pair, 1, pending_at.load());
            emit_key(&code, 1, now);
        }
    } else if (code == KEY_EXTENDED) {
        pending_at = now;
        extended_pending = true;   // the pair is written when whole
    } else {
        emit_key(&code, 1, now);
    }
}

void key_log_frame_presented()
{
    if (logging) {
        ++frames;
    }
}

void key_log_end()
{
    if (!logging || log_fd < 0 || ended.exchange(true)) {
        return;
    }
    put_end([](const char* bytes, size_t count) { write_all(bytes, count); });
}

int key_log_write_error()
{
    return write_error;
}

std::string key_log_text()
{
    std::string text = kept;
    put_end([&text](const char* bytes, size_t count) { text.append(bytes, count); });
    return text;
}
