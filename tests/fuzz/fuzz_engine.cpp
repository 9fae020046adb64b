// The engine alone, driven by the fuzzer's bytes: a rate, the floating-point
// mode the plug-in runs in or the default one, then blocks of any length with
// controls written before each (inside and outside their ranges, NaN and
// infinities included) and inputs with NaN, infinities and huge values. Every
// output sample and the state after every block must be what the test reference
// gives, bit for bit (a NaN for a NaN): so wrong results are found, not only
// crashes.
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dravel.h"
#include "fuzz_input.h"
#include "reference.h"

namespace {

std::uint32_t bits(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

bool same(float a, float b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

void fail(const char* what, long sample, float got, float want) {
    std::fprintf(stderr, "engine and reference differ: %s at sample %ld: %.9g (0x%08x), want %.9g (0x%08x)\n",
                 what, sample, static_cast<double>(got), bits(got), static_cast<double>(want), bits(want));
    std::abort();
}

// The controls as the engine reads them: a time below 0 or NaN is 0, a ratio
// that is not positive is 1.
float usable_time(float ms) { return ms >= 0.0f ? ms : 0.0f; }
float usable_ratio(float r) { return r > 0.0f ? r : 1.0f; }

// A control value: mostly inside the declared range, sometimes anything.
float control(FuzzInput& in, float low, float high) {
    const std::uint8_t how = in.byte();
    if (how < 128) return low + (high - low) * static_cast<float>(how) / 127.0f;
    return in.number();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    static const int rates[] = {44100, 48000, 96000, 8000, 1, 0, -5, 192000, 250000, 22050};
    const int rate = rates[in.byte() % 10];
    const unsigned mode = _mm_getcsr();
    if (in.byte() & 1) _mm_setcsr(mode | 0x8040u);  // flush-to-zero, denormals-are-zero

    dravel e;
    e.init(rate);
    Reference ref(rate);
    std::vector<float> x0, x1, y0, y1;
    long at = 0;
    for (int blocks = 0; in.more() && blocks < 64; ++blocks) {
        if (in.byte() & 1) {
            e.att = control(in, 1, 10000);
            e.rel = control(in, 1, 10000);
            e.ratio = control(in, 1, 100);
            e.thresh = control(in, -1000, 0);
        }
        const int n = in.byte() & 1 ? 1 + in.byte() % 8 : 1 + in.u16() % 3000;
        x0.resize(n);
        x1.resize(n);
        y0.assign(n, 0.0f);
        y1.assign(n, 0.0f);
        // runs of one value, so that steady levels, silence and the settled path occur
        float v0 = 0, v1 = 0;
        for (int j = 0; j < n; ++j) {
            if (j == 0 || in.byte() % 16 == 0) {
                v0 = in.number() * 0.5f;
                v1 = in.byte() & 1 ? -v0 : in.number();
            }
            x0[j] = v0;
            x1[j] = v1;
        }
        float* ins[2] = {x0.data(), x1.data()};
        float* outs[2] = {y0.data(), y1.data()};
        e.compute(n, ins, outs);
        const float att = usable_time(e.att), rel = usable_time(e.rel), ratio = usable_ratio(e.ratio);
        for (int j = 0; j < n; ++j, ++at) {
            float w0, w1;
            ref.step(att, rel, ratio, e.thresh, x0[j], x1[j], w0, w1);
            if (!same(y0[j], w0)) fail("left output", at, y0[j], w0);
            if (!same(y1[j], w1)) fail("right output", at, y1[j], w1);
        }
        ref.end_block();
        if (!same(e.envelope, ref.env)) fail("envelope after the block", at, e.envelope, ref.env);
        if (!same(e.gain_db, ref.g_db)) fail("gain after the block", at, e.gain_db, ref.g_db);
        if (!same(e.smooth_att, ref.s_att)) fail("smoothed att after the block", at, e.smooth_att, ref.s_att);
        if (!same(e.smooth_rel, ref.s_rel)) fail("smoothed rel after the block", at, e.smooth_rel, ref.s_rel);
        if (!same(e.smooth_thresh, ref.s_thr)) fail("smoothed thresh after the block", at, e.smooth_thresh, ref.s_thr);
        if (!same(e.smooth_ratio, ref.s_rat)) fail("smoothed ratio after the block", at, e.smooth_ratio, ref.s_rat);
    }
    _mm_setcsr(mode);
    return 0;
}
