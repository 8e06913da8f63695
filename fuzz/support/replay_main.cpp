// Runs a fuzz target over input files without libFuzzer, so that the
// sanitizer build of the tests can replay the seeds with the compiler it was
// built with: replay [--runs N] FILE... calls LLVMFuzzerTestOneInput on each
// file's bytes N times (default 1), in the order given. The files are named
// one by one: a 32-bit program under emulation cannot list some folders.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    int runs = 1;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::atoi(argv[2]);
        first = 3;
        if (runs < 1) {
            std::fprintf(stderr, "replay: --runs takes a count above 0\n");
            return 2;
        }
    }
    int inputs = 0;
    for (int i = first; i < argc; i++) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
            return 2;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // A copy of exactly the input's size, so that a read past its end
        // is seen by AddressSanitizer.
        for (int r = 0; r < runs; r++) {
            auto* data = new std::uint8_t[bytes.size() ? bytes.size() : 1];
            if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
            LLVMFuzzerTestOneInput(data, bytes.size());
            delete[] data;
        }
        inputs++;
    }
    std::printf("replay: %d inputs, %d runs each\n", inputs, runs);
    return 0;
}
