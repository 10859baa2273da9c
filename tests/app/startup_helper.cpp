// A small program for the start-up and fatal-error tests: it sets logging up as the client does,
// writes a few events, then ends in the way its argument names.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/startup_logging.hpp"
#include "base/log/logger.hpp"

namespace {

[[noreturn]] void fault() {
    // A real access violation, not a raised signal: the handler must cope with a genuine fault.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "exit";
    telmor::app::start_logging();
    for (int i = 0; i < 10; ++i)
        LOG_INFO("telmor::helper", "helper event", telmor::log::field("i", i));
    LOG_DEBUG("telmor::helper", "helper debug event");
    std::printf("ready\n");
    std::fflush(stdout);

    if (mode == "exit")
        std::exit(0);
    if (mode == "return")
        return 0;
    if (mode == "segv")
        fault();
    if (mode == "abort")
        std::abort();
    if (mode == "throw")
        throw std::runtime_error("boom \"quoted\"\nsecond line");
    if (mode == "throw-text")
        throw "plain text";
    if (mode == "throw-int")
        throw 42;
    return 2;
}
