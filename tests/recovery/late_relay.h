// A display of its own in front of an X server, for a program's connections:
// each passes through a relay, and on request what a program sends on every
// connection but its first reaches the server late. The X server keeps each
// connection's requests in order, never one connection's against another's; a
// server busy elsewhere may read a connection's requests long after it read
// another's. The relay makes that the rule, so a test meets every time the order
// a loaded machine gives now and then.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class late_relay {
public:
    static constexpr int32_t LATE_MS = 300;   // far beyond anything the program does at once

    late_relay() = default;
    ~late_relay();
    late_relay(const late_relay&) = delete;
    late_relay& operator=(const late_relay&) = delete;

    // Listens on the first free display number from 1000 on and relays to the
    // server's display (":N"). False, with the reason in failure(), if it cannot.
    bool start(const std::string& server_display);
    void stop();

    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }

    // The next connection is a new program's first; what follows it is sent on
    // time until hold_later() is called.
    void next_program();
    // From now on what the program sends on its later connections is LATE_MS late.
    void hold_later() { holding_ = true; }
    // How many connections the program has opened since next_program().
    int32_t connections() const { return connections_; }

private:
    void relay();

    int listen_fd_ = -1;
    int wake_fds_[2] = {-1, -1};
    int server_number_ = -1;
    std::string display_;
    std::string failure_;
    std::atomic<int32_t> connections_{0};
    std::atomic<bool> holding_{false};
    std::thread thread_;
};
