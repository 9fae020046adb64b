// Windows side: loads the real dravel~.dll as Pd does (LoadLibrary, then the
// setup function by name) into our stand-in pd.dll, and checks it under wine.
#include <cpuid.h>
#include <windows.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "expected.h"
#include "scenario.h"
#include "signals.h"
#include "wav.h"

namespace {

int passed = 0, failed = 0;

void check(bool ok, const std::string& what) {
    (ok ? passed : failed) += 1;
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
}

std::vector<std::string> texts() {
    std::vector<std::string> t;
    for (const th::Message& m : th::sent()) t.push_back(m.text());
    th::sent().clear();
    return t;
}

// What the load-time mode must be: bit 15 always, bit 6 when FXSAVE's mask has it.
bool expects_denormals_are_zero() {
    unsigned a, b, c, d;
    __cpuid(1, a, b, c, d);
    if (!(d & (1u << 24))) return false;
    alignas(16) unsigned char image[512] = {};
    __asm__ __volatile__("fxsave %0" : "=m"(image));
    std::uint32_t mask;
    std::memcpy(&mask, image + 28, 4);
    return (mask & 0x40) != 0;
}

// The host writes every field of an object's header once the object is a box
// in a patch. A plug-in that reserves less room than the host's header has its
// own first fields overwritten then (48 bytes instead of 56 on 64-bit Windows).
bool header_fields() {
    check(sizeof(pd_object_header) == th::host_header_size(), "the plug-in reserves exactly the host's header");
    void* x = th::construct("dravel~", {th::S("left")});
    const std::size_t from = sizeof(pd_object_header), size = th::record_size("dravel~");
    const unsigned char* bytes = static_cast<const unsigned char*>(x);
    const std::vector<unsigned char> before(bytes + from, bytes + size);
    th::place(x);
    std::size_t changed = from;
    while (changed < size && bytes[changed] == before[changed - from]) ++changed;
    if (changed < size) std::printf("the object's byte at offset %u changed\n", static_cast<unsigned>(changed));
    check(changed == size, "writing the host's header fields leaves every field of the object unchanged");
    if (changed < size) return false;  // its pointers are no longer its own: leave it
    th::send(x, "ratio", {th::F(3)});
    th::send(x, "ratio");
    check(texts() == std::vector<std::string>{"/left/dravel/ratio 3"}, "the placed object still answers");
    th::destroy(x);
    return true;
}

void messages() {
    void* x = th::create("dravel~");
    th::send(x, "bang");
    check(texts() == std::vector<std::string>{"vslider /dravel/att 1 1 1 10000 1",
                                              "vslider /dravel/ratio 1 1 1 100 0.1",
                                              "vslider /dravel/rel 1 1 1 10000 1",
                                              "vslider /dravel/thresh 0 0 -1000 0 0.1"},
          "bang reports the four controls");
    th::send(x, "att", {th::F(20)});
    th::send(x, "dravel/att");
    check(texts() == std::vector<std::string>{"/dravel/att 20"}, "set and query by trailing path");
    th::send(x, "att", {th::F(1), th::F(2)});
    check(th::errors() == std::vector<std::string>{"[florn] dravel~: bad control argument: att"},
          "error line for a bad argument");
    th::errors().clear();
    th::send(x, "active", {th::F(0)});
    th::send(x, "active");
    check(texts() == std::vector<std::string>{"active 0"}, "active set and query");
    th::destroy(x);

    void* y = th::create("dravel~", {th::F(48000), th::S("left")});
    th::send(y, "/left/dravel/ratio", {th::F(4)});
    th::send(y, "ratio");
    th::send(y, "/dravel/ratio");
    check(texts() == std::vector<std::string>{"/left/dravel/ratio 4"}, "paths with an instance id");
    th::send(y, "ratio", {th::S("x")});
    check(th::errors() == std::vector<std::string>{"[florn] dravel~ left: bad control argument: ratio"},
          "error line names the instance");
    th::errors().clear();
    th::destroy(y);
}

void audio(const std::string& dir) {
    for (const scenario::Run& run : scenario::runs()) {
        testsig::Stereo in, want;
        if (!testsig::read_wav(dir + "/in_" + run.name + ".wav", in) ||
            !testsig::read_wav(dir + "/ref_" + run.name + ".wav", want)) {
            check(false, std::string("reference files for ") + run.name);
            continue;
        }
        std::vector<float> answers, gains;
        const testsig::Stereo got = scenario::process(run, in, &answers);
        const testsig::Stereo formulas = scenario::expected(run, in, &gains);
        long off_formulas = 0;
        for (int i = 0; i < in.size(); ++i) {
            off_formulas += std::memcmp(&got.left[i], &formulas.left[i], sizeof(float)) != 0;
            off_formulas += std::memcmp(&got.right[i], &formulas.right[i], sizeof(float)) != 0;
        }
        check(off_formulas == 0, std::string(run.name) + ": bit for bit the formulas and the crossfade built for this target (" +
                                     std::to_string(off_formulas) + " samples differ)");
        long off_gains = answers.size() == gains.size() ? 0 : -1;
        float lowest = 0;
        for (std::size_t b = 0; off_gains >= 0 && b < gains.size(); ++b) {
            off_gains += std::memcmp(&answers[b], &gains[b], sizeof(float)) != 0;
            lowest = std::min(lowest, answers[b]);
        }
        check(off_gains == 0 && (run.denormals || lowest < -3.0f),
              std::string(run.name) + ": the answer to gain after every block is the formulas' gain state, bit for bit (" +
                  std::to_string(off_gains) + " blocks differ, lowest " + std::to_string(lowest) + " dB)");
        // The Linux build of the same functions (our own, not the C runtime's)
        // computed the reference: the same bits, denormals and all.
        long differing = 0;
        for (int i = 0; i < in.size(); ++i) {
            differing += std::memcmp(&got.left[i], &want.left[i], sizeof(float)) != 0;  // by bits: -0 is not 0
            differing += std::memcmp(&got.right[i], &want.right[i], sizeof(float)) != 0;
        }
        check(differing == 0, std::string(run.name) + ": bit for bit the Linux build with the same functions (" +
                                  std::to_string(differing) + " of " + std::to_string(2 * in.size()) +
                                  " samples differ)");
    }
}

// One infinite input sample at att 1000 ms: from the next block on, never more
// than 0.1 dB quieter than an object fed 0 there instead, and within 0.1 dB of
// it after 10 x (att + rel); finite input gives finite output throughout.
void bad_sample() {
    const int rate = 48000, n = 64;
    const float att = 1000, rel = 100;
    const float tenth_db = 0.98855309f;  // 10^(-0.1 / 20)
    for (int at : {rate, rate + n - 1}) {  // the first and the last sample of a block
        void* bad = th::create("dravel~");
        void* clean = th::create("dravel~");
        for (void* x : {bad, clean}) {
            th::send(x, "att", {th::F(att)});
            th::send(x, "rel", {th::F(rel)});
            th::send(x, "ratio", {th::F(4)});
            th::send(x, "thresh", {th::F(-20)});
        }
        th::start_audio({bad, clean}, rate, n);
        const long next_block = (at / n + 1) * n;
        const long agree_from = at + static_cast<long>(10 * (att + rel) * rate / 1000);
        bool finite = true, never_quieter = true, agrees = true;
        for (long from = 0; from < agree_from + rate / 10; from += n) {
            for (int j = 0; j < n; ++j) {
                const float v = static_cast<float>(0.5 * std::sin(6.283185307179586 * ((from + j) % 48) / 48));
                for (int ch = 0; ch < 2; ++ch) th::input(bad, ch)[j] = th::input(clean, ch)[j] = v;
            }
            if (at >= from && at < from + n) {
                th::input(bad, 0)[at - from] = INFINITY;
                th::input(clean, 0)[at - from] = 0.0f;
            }
            float in[2][64];
            for (int ch = 0; ch < 2; ++ch) std::copy_n(th::input(bad, ch), n, in[ch]);
            th::run_block();
            for (int ch = 0; ch < 2; ++ch) {
                for (int j = 0; j < n; ++j) {
                    const float y = std::fabs(th::output(bad, ch)[j]), want = std::fabs(th::output(clean, ch)[j]);
                    finite = finite && (!std::isfinite(in[ch][j]) || std::isfinite(th::output(bad, ch)[j]));
                    if (from + j < next_block) continue;
                    never_quieter = never_quieter && y >= want * tenth_db;
                    if (from + j >= agree_from) agrees = agrees && y * tenth_db <= want;
                }
            }
        }
        th::stop_audio();
        th::destroy(bad);
        th::destroy(clean);
        const std::string where = " (inf at sample " + std::to_string(at) + ")";
        check(finite, "finite input gives finite output" + where);
        check(never_quieter, "never 0.1 dB quieter than without the inf" + where);
        check(agrees, "within 0.1 dB of it after 10 x (att + rel)" + where);
    }
}

// The test build of the DLL, every allocation of a short life failed in turn:
// creation, a start of audio, a block, a bang, freeing. The DLL's allocator
// (operator new in both forms and the sys_* functions) serves the object's code
// only, so it stays armed; the id makes the strings leave their small buffer.
int faults(const char* path) {
    if (!th::load_plugin(path, "dravel_tilde_setup")) {
        check(false, "LoadLibrary of the test build");
        return 1;
    }
    HMODULE dll = GetModuleHandleA(path);
    auto fail_call = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(dll, "dravel_fault_fail_call")));
    auto calls = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "dravel_fault_calls")));
    auto live = reinterpret_cast<long (*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "dravel_fault_live_blocks")));
    auto arm = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(dll, "dravel_fault_arm")));
    if (!fail_call || !calls || !live || !arm) {
        check(false, "the test build's allocator controls");
        return 1;
    }
    arm(1);
    const std::string id = "an_instance_id_longer_than_any_small_string_buffer";
    const std::vector<std::string> creation_failed = {
        "[florn] dravel~ " + id + ": out of memory, the object could not be created"};
    auto life = [&](int k, bool& inert, bool& clean) {
        const long before = live();
        th::errors().clear();
        fail_call(k);
        void* x = th::create("dravel~", {th::S(id)});
        th::send(x, "att", {th::F(20)});
        th::start_audio({x}, 48000, 64);
        inert = th::outlets(x) == 0;
        clean = inert ? th::errors() == creation_failed : th::errors().empty();
        if (!inert) {
            for (int j = 0; j < 64; ++j) {
                th::input(x, 0)[j] = 0.5f;
                th::input(x, 1)[j] = 0.5f;
                th::output(x, 0)[j] = 123.0f;
            }
            th::run_block();
            clean = clean && th::output(x, 0)[0] != 123.0f;
        }
        th::send(x, "bang");
        const int made = calls();
        th::stop_audio();
        th::destroy(x);
        fail_call(0);
        clean = clean && live() == before;
        return made;
    };
    bool inert = false, clean = true;
    const int allocations = life(0, inert, clean);
    check(!inert && clean && allocations >= 16, "a life without failures");
    int inert_count = 0, unclean = 0;
    for (int k = 1; k <= allocations; ++k) {
        clean = true;
        life(k, inert, clean);
        inert_count += inert;
        unclean += !clean;
    }
    std::printf("%d allocations failed in turn: %d left the object inert\n", allocations, inert_count);
    check(inert_count >= 8, "failed creations leave inert objects");
    check(unclean == 0, "no stale output, nothing left allocated and the right console lines after any failure");
    th::sent().clear();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "faults") return faults(argv[2]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: win32_runner DLL REFERENCE_DIR | win32_runner faults TEST_DLL\n");
        return 2;
    }
    _mm_setcsr(_mm_getcsr() & ~0x8040u);  // start from the default mode
    const bool loaded = th::load_plugin(argv[1], "dravel_tilde_setup");
    check(loaded, "LoadLibrary and dravel_tilde_setup");
    if (!loaded) return 1;
    const unsigned mxcsr = _mm_getcsr();
    check((mxcsr & 0x8000) != 0, "flush-to-zero set at load");
    check(((mxcsr & 0x40) != 0) == expects_denormals_are_zero(),
          "denormals-are-zero set at load exactly when FXSAVE's mask allows it");
    check(th::posts() == std::vector<std::string>{"[florn] dravel~: 2 inputs, 2 outputs"},
          "one announcement line");
    if (header_fields()) {
        messages();
        audio(argv[2]);
        bad_sample();
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
