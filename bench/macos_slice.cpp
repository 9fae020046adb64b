// Time per stereo frame of a plug-in file in the test host, net of a plain
// gain in the same block loop: a Linux plug-in through dlopen, the macOS slice
// for this processor through tests/macho's loader (bench/macos.sh runs both
// in turn on one processor). Prints one figure, nanoseconds per frame. With
// object or gain, runs that loop alone and prints nothing, for counting
// instructions under qemu (bench/macos-arm-counts.sh).
//   bench_macos_slice PLUGIN SECONDS [object|gain]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "signals.h"
#include "test_host.h"

namespace {

constexpr int kRate = 48000, kBlock = 64;
constexpr float kGain = 0.5f;  // the plain gain's

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_macos_slice PLUGIN SECONDS [object|gain]\n");
        return 2;
    }
    const std::string only = argc == 4 ? argv[3] : "";
    if (!th::load_plugin(argv[1], "dravel_tilde_setup")) return 1;
    const int blocks = std::atoi(argv[2]) * kRate / kBlock;
    const testsig::Stereo in = testsig::music(blocks * kBlock, kRate, 5);
    void* x = th::create("dravel~");
    th::send(x, "ratio", {th::F(4)});
    th::send(x, "thresh", {th::F(-20)});
    th::start_audio({x}, kRate, kBlock);
    using Clock = std::chrono::steady_clock;
    float sink = 0;
    auto run = [&](bool object) {
        const auto start = Clock::now();
        for (int b = 0; b < blocks; ++b) {
            pd_sample* l = th::input(x, 0);
            pd_sample* r = th::input(x, 1);
            for (int j = 0; j < kBlock; ++j) l[j] = in.left[b * kBlock + j], r[j] = in.right[b * kBlock + j];
            if (object) {
                th::run_block();
            } else {  // the gain in place of the object
                pd_sample* o0 = th::output(x, 0);
                pd_sample* o1 = th::output(x, 1);
                for (int j = 0; j < kBlock; ++j) o0[j] = l[j] * kGain, o1[j] = r[j] * kGain;
            }
            sink += th::output(x, 0)[kBlock - 1];
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };
    if (!only.empty()) {
        run(only == "object");
        th::stop_audio();
        return sink == 12345.0f;  // kept, so the loops are not dropped
    }
    const double object = run(true), gain = run(false);
    th::stop_audio();
    th::destroy(x);
    std::printf("%.3f\n", (object - gain) / (static_cast<double>(blocks) * kBlock) + 0 * sink);
    return 0;
}
