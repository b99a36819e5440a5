/*
 * Probes descriptors 0 to 2 in rising order and plugs each closed one with the null device.
 */
#include "launch/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool descriptor_closed(int fd)
{
    return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void standard_streams_ready()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!descriptor_closed(fd)) {
            continue;
        }
        int held = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        // The lowest free number is given out, so held is normally fd already and stays; a failed
        // open, -1, also skips this.
        if (held > fd) {
            dup2(held, fd);
            close(held);
        }
    }
}
