// Writes what a plug-in file gives for the Windows runner's audio scenarios and
// a few messages, so that two builds can be compared byte for byte
// (same_as_linux.sh): a Linux plug-in through dlopen, a macOS bundle through
// our loader. In the mode the plug-in sets at load, or with the thread put back
// into the default floating-point mode after loading (a host that runs the
// object elsewhere).
//   macho_scenario_outputs PLUGIN OUT_DIR loaded|default
#include <cstdio>
#include <fstream>
#include <string>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "flushing.h"
#include "scenario.h"
#include "test_host.h"

namespace {

void default_mode() {
#if defined(__x86_64__)
    constexpr unsigned kFlushBits = 0x8040u;  // MXCSR's flush-to-zero and denormals-are-zero
    _mm_setcsr(_mm_getcsr() & ~kFlushBits);
#elif defined(__aarch64__)
    constexpr unsigned long kFlushBit = 1ul << 24;  // FPCR.FZ
    unsigned long fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    fpcr &= ~kFlushBit;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
#endif
}

std::string texts() {
    std::string t;
    for (const th::Message& m : th::sent()) t += "sent: " + m.text() + "\n";
    for (const std::string& e : th::errors()) t += "error: " + e + "\n";
    th::sent().clear();
    th::errors().clear();
    return t;
}

// Messages with numbers, paths and bad arguments: every formatted console line.
std::string messages() {
    std::string log;
    void* x = th::create("dravel~", {th::F(48000), th::S("left")});
    th::send(x, "bang");
    th::send(x, "att", {th::F(20.5f)});
    th::send(x, "/left/dravel/ratio", {th::F(4)});
    th::send(x, "dravel/att");
    th::send(x, "ratio");
    th::send(x, "ratio", {th::S("x")});
    th::send(x, "att", {th::F(1), th::F(2)});
    th::send(x, "active", {th::F(0)});
    th::send(x, "active");
    log += texts();
    th::destroy(x);
    return log;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: macho_scenario_outputs PLUGIN OUT_DIR loaded|default\n");
        return 2;
    }
    const std::string dir = argv[2], mode = argv[3];
    if (!th::load_plugin(argv[1], "dravel_tilde_setup")) return 1;
    if (!denormal_operands_read_as_zero() || !denormal_results_flush()) {
        std::fprintf(stderr, "the plug-in did not set the flushing mode at load\n");
        return 1;
    }
    if (mode == "default") default_mode();
    std::string console;
    for (const std::string& p : th::posts()) console += "post: " + p + "\n";
    console += messages();
    std::ofstream(dir + "/console.txt") << console;
    for (const scenario::Run& run : scenario::runs()) {
        const testsig::Stereo out = scenario::process(run, scenario::input(run));
        std::ofstream f(dir + "/" + run.name + ".f32", std::ios::binary);
        for (const std::vector<float>* ch : {&out.left, &out.right}) {
            f.write(reinterpret_cast<const char*>(ch->data()), static_cast<std::streamsize>(ch->size() * sizeof(float)));
        }
        if (!f) return 1;
    }
    return 0;
}
