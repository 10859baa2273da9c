// Signs release content: telmor-release-sign <private-key.pem> <path>...
// Each path (an executable or a bundle) gets its detached signature.
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <string>

#include "updater/signature.hpp"

int main(int argc, char** argv) {
    if (argc < 3) {
        fmt::print(stderr, "usage: {} <private-key.pem> <path>...\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        fmt::print(stderr, "cannot read {}\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        auto signed_ok = telmor::updater::sign_path(argv[i], pem);
        if (!signed_ok) {
            fmt::print(stderr, "{}: {}\n", argv[i], signed_ok.error());
            return 1;
        }
    }
    return 0;
}
