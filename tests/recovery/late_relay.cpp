/*
 * Runs a proxy between X clients and a real X server on one background thread: start() binds a
 * free display number, and a single poll loop pairs each accepted client with its own connection
 * to the server and copies bytes both ways. Client bytes on later connections can be queued with a
 * due time; deliver_due() sends them and gives poll its timeout. The list of connections belongs
 * to that thread alone; callers steer it through two atomics and end it through a pipe.
 */
#include "tests/recovery/late_relay.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int32_t FIRST_NUMBER = 1000;
constexpr int32_t LAST_NUMBER = 1999;
constexpr size_t CHUNK_BYTES = 65536;

// A display's local socket in the abstract namespace, where Xlib looks first and
// where the tests' Xvfb alone listens.
socklen_t x_address(int32_t number, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d",
                                      static_cast<int>(number));
    // The length covers the leading zero byte and the name but no terminator, as every counted
    // byte is part of an abstract name. X1000 gives 1 + 20 bytes after the family field.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(length));
}

bool send_all(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        // A stream socket may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
        // closed peer into an error return, where SIGPIPE would end the whole test process.
        ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

struct held_bytes {
    clock_type::time_point due;
    std::string bytes;
};

struct connection {
    int client = -1;
    int server = -1;
    bool later = false;   // not the program's first
    std::deque<held_bytes> held;
};

void close_connection(connection& open)
{
    close(open.client);
    close(open.server);
    // client at -1 marks the link as closed; it stays in the list until relay() erases it, so
    // indexes hold meanwhile.
    open.client = -1;
}

// The held bytes that are due, sent; the milliseconds to the next, or -1.
int deliver_due(std::vector<connection>& open)
{
    const clock_type::time_point now = clock_type::now();
    int timeout = -1;
    for (connection& link : open) {
        // Each entry gets the same delay on arrival, so the front is always the next one due.
        while (link.client >= 0 && !link.held.empty() && link.held.front().due <= now) {
            const std::string& bytes = link.held.front().bytes;
            if (!send_all(link.server, bytes.data(), bytes.size())) {
                close_connection(link);
            }
            link.held.pop_front();
        }
        if (link.client >= 0 && !link.held.empty()) {
            // The cast cuts off fractions, so one is added: 2.4 ms left waits 3, and poll does not
            // spin with a timeout of 0 just before the due time.
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(link.held.front().due - now).count() + 1;
            timeout = timeout < 0 || wait < timeout ? static_cast<int>(wait) : timeout;
        }
    }
    return timeout;
}

}  // namespace

late_relay::~late_relay()
{
    stop();
}

bool late_relay::start(const std::string& server_display)
{
    stop();
    server_number_ = std::stoi(server_display.substr(1));
    if (pipe(wake_fds_) != 0) {
        failure_ = "no pipe to stop the relay by";
        return false;
    }
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A number in use makes bind fail and the next is tried; the first success fills display_,
    // which ends the loop.
    for (int32_t number = FIRST_NUMBER; listen_fd_ >= 0 && number <= LAST_NUMBER && display_.empty(); ++number) {
        sockaddr_un address;
        socklen_t length = x_address(number, address);
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) == 0) {
            char name[16];
            std::snprintf(name, sizeof name, ":%d", static_cast<int>(number));
            display_ = name;
        }
    }
    if (display_.empty() || listen(listen_fd_, 16) != 0) {
        failure_ = "no display number free for the relay";
        stop();
        return false;
    }
    // Started last, once the descriptors and the server number that the thread reads are set.
    thread_ = std::thread(&late_relay::relay, this);
    return true;
}

void late_relay::stop()
{
    if (thread_.joinable()) {
        (void)!write(wake_fds_[1], "x", 1);
        // The thread polls the descriptors closed below, so it must have ended first.
        thread_.join();
    }
    for (int* fd : {&listen_fd_, &wake_fds_[0], &wake_fds_[1]}) {
        if (*fd >= 0) {
            close(*fd);
        }
        *fd = -1;
    }
    display_.clear();
}

void late_relay::next_program()
{
    holding_ = false;
    // The next accepted link counts as the first again; links already open keep their later flag
    // and their queue.
    connections_ = 0;
}

void late_relay::relay()
{
    std::vector<connection> open;
    std::vector<char> chunk(CHUNK_BYTES);
    for (;;) {
        const int timeout = deliver_due(open);
        std::vector<pollfd> fds = {{wake_fds_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        for (const connection& link : open) {
            // Each link takes two places, even one deliver_due() has just closed, so link 1 is at
            // fds[4] and fds[5].
            fds.push_back({link.client, POLLIN, 0});
            fds.push_back({link.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        const clock_type::time_point now = clock_type::now();
        for (size_t i = 0; i < open.size(); ++i) {
            connection& link = open[i];
            for (int side = 0; side < 2 && link.client >= 0; ++side) {
                if (fds[2 + 2 * i + side].revents == 0) {
                    continue;
                }
                const int from = side == 0 ? link.client : link.server;
                const ssize_t got = recv(from, chunk.data(), chunk.size(), 0);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                // An end or error on either side closes both, and bytes still held are dropped.
                if (got <= 0) {
                    close_connection(link);
                } else if (side == 1) {
                    if (!send_all(link.client, chunk.data(), static_cast<size_t>(got))) {
                        close_connection(link);
                    }
                } else if (link.later && (holding_ || !link.held.empty())) {
                    link.held.push_back({now + std::chrono::milliseconds(LATE_MS),
                                         std::string(chunk.data(), static_cast<size_t>(got))});
                } else if (!send_all(link.server, chunk.data(), static_cast<size_t>(got))) {
                    close_connection(link);
                }
            }
        }
        std::erase_if(open, [](const connection& link) { return link.client < 0; });
        // Accepted only after the loop above, as a new link has no places in this round's fds.
        if (fds[1].revents != 0) {
            connection link;
            link.client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            link.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address;
            socklen_t length = x_address(server_number_, address);
            if (link.client >= 0 && link.server >= 0 &&
                connect(link.server, reinterpret_cast<sockaddr*>(&address), length) == 0) {
                // fetch_add returns the count before: 0 for the program's first connection, so
                // only those after it are later.
                link.later = connections_.fetch_add(1) > 0;
                open.push_back(std::move(link));
            } else {
                close(link.client);
                close(link.server);
            }
        }
    }
    for (connection& link : open) {
        close_connection(link);
    }
}
