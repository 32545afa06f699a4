#pragma once
// ReadLines: the lines a child process writes to a pipe, handed over one by one as they arrive
// (without the newline) until the pipe closes; then the descriptor is closed. Test helpers run it
// on a thread of their own to follow a server program's output.
#include <unistd.h>

#include <string>

namespace TestSupport {

template <class OnLine>
void ReadLines(int fd, OnLine&& onLine) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    close(fd);
}

}  // namespace TestSupport
