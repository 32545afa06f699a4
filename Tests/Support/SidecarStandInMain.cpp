// corvane-sidecar-standin: the SDK sidecar stand-in as a program of its own, for the image test
// (scripts/image-test.sh), where the game servers run in containers and the stand-in on the
// host. Listens on 127.0.0.1, prints its port, then one line per call it answered
// ("call POST /ready {}"), until SIGINT/SIGTERM.
//   corvane-sidecar-standin [PORT]   (default 0: a free one)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tests/Server/SidecarStandIn.h"

namespace {
volatile sig_atomic_t stopFlag = 0;
void OnStop(int) { stopFlag = 1; }
}  // namespace

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc > 2 || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: corvane-sidecar-standin [PORT]\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    try {
        TestSupport::SidecarStandIn sidecar(port);
        std::printf("sidecar stand-in listening on 127.0.0.1 port %d\n", sidecar.port);
        std::fflush(stdout);
        std::size_t printed = 0;
        while (!stopFlag) {
            sidecar.WaitFor([&](const std::vector<TestSupport::SidecarCall>& calls) { return calls.size() > printed; },
                            0.2);
            const auto calls = sidecar.Calls();
            for (; printed < calls.size(); ++printed) {
                std::string body = calls[printed].body;
                for (char& c : body)
                    if (c == '\n' || c == '\r') c = ' ';
                std::printf("call %s %s %d %s\n", calls[printed].method.c_str(), calls[printed].path.c_str(),
                            calls[printed].status, body.c_str());
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvane-sidecar-standin: %s\n", e.what());
        return 1;
    }
    return 0;
}
