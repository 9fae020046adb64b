#include <cstring>
#include <type_traits>

#include "crossfade.h"
#include "float_to_int.h"
#include "florn.h"
#include "fp_mode.h"
#include "sys_alloc.h"

namespace {

// init resets every control; keep what the patch has set across it.
void reinit_keeping_controls(t_florn* x, int rate) {
    const PdUI* ui = x->registry;
    float* saved = nullptr;
    if (ui->entry_count >= 1) {
        saved = static_cast<float*>(sys_malloc(sizeof(float) * ui->entry_count));
    }
    if (saved != nullptr) {
        for (int i = 0; i < ui->entry_count; ++i) {
            if (ui->entries[i].cell != nullptr) saved[i] = *ui->entries[i].cell;
        }
    }
    x->engine->init(rate);
    if (saved != nullptr) {
        for (int i = 0; i < ui->entry_count; ++i) {
            if (ui->entries[i].cell != nullptr) *ui->entries[i].cell = saved[i];
        }
        sys_free(saved);
    }
}

void release_scratch_buffers(t_florn* x) {
    for (int i = 0; i < scratch_slots(x); ++i) {
        if (x->scratch[i] != nullptr) {
            sys_free(x->scratch[i]);
            x->scratch[i] = nullptr;
        }
    }
}

// No scratch at all: perform writes silence until the next start of audio.
void drop_scratch(t_florn* x) {
    if (x->scratch == nullptr) return;
    release_scratch_buffers(x);
    sys_free(x->scratch);
    x->scratch = nullptr;
}

// One block per output, and one per input where the host's samples are
// converted. On failure the object has no scratch at all; perform then writes
// silence, and the next start of audio tries again.
void make_scratch(t_florn* x, int n) {
    if (x->scratch == nullptr) {
        x->scratch = static_cast<float**>(sys_malloc(sizeof(float*) * scratch_slots(x)));
        if (x->scratch == nullptr) return;
        for (int i = 0; i < scratch_slots(x); ++i) x->scratch[i] = nullptr;
    }
    release_scratch_buffers(x);
    const std::size_t bytes = sizeof(pd_sample) * static_cast<std::size_t>(n > 0 ? n : 0);
    for (int i = 0; i < scratch_slots(x); ++i) {
        x->scratch[i] = static_cast<float*>(sys_malloc(bytes > 0 ? bytes : sizeof(float)));
        if (x->scratch[i] == nullptr) {
            drop_scratch(x);
            return;
        }
    }
}

// Bypass: each output from its input. Pd may hand out an output buffer that is
// another channel's input; then every channel's sample is read before any is
// written, four samples at a time (more channels than kDirectChannels go
// through the scratch buffers). Without such sharing a plain copy does.
constexpr int kDirectChannels = 8;

bool shares_across_channels(const t_florn* x) {
    pd_sample* const* in = x->inputs;  // locals: read once, not after every comparison
    const int ins = x->input_count;
    const int outs = x->output_count;
    if (ins == 2 && outs == 2) {  // the compressor's stereo, every block: two comparisons
        return x->outputs[0] == in[1] || x->outputs[1] == in[0];
    }
    for (int i = 0; i < outs; ++i) {
        const pd_sample* out = x->outputs[i];
        for (int j = 0; j < ins; ++j) {
            if (i != j && out == in[j]) return true;
        }
    }
    return false;
}

// Out of line, so that the plain copy below pays nothing for its stack.
[[gnu::noinline]] void pass_through_shared(t_florn* x, int n) {
    pd_sample* const* in = x->inputs;
    pd_sample* const* out = x->outputs;
    const int channels = x->input_count;
    if (channels > kDirectChannels) {
        for (int i = 0; i < channels; ++i) std::memcpy(x->scratch[i], in[i], sizeof(pd_sample) * n);
        for (int i = 0; i < channels; ++i) std::memcpy(out[i], x->scratch[i], sizeof(pd_sample) * n);
        return;
    }
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        pd_sample v[kDirectChannels][4];  // a fixed 16-byte (32-byte) copy is one or two vector loads or stores
        for (int i = 0; i < channels; ++i) std::memcpy(v[i], in[i] + j, sizeof v[i]);
        for (int i = 0; i < channels; ++i) std::memcpy(out[i] + j, v[i], sizeof v[i]);
    }
    for (; j < n; ++j) {
        pd_sample v[kDirectChannels];
        for (int i = 0; i < channels; ++i) v[i] = in[i][j];
        for (int i = 0; i < channels; ++i) out[i][j] = v[i];
    }
}

// Out of line, as the engine's blocks are, so that the per-block routine saves
// no registers for any of its paths.
[[gnu::noinline]] void pass_through(t_florn* x, int n) {
    if (shares_across_channels(x)) {
        pass_through_shared(x, n);
        return;
    }
    pd_sample* const* in = x->inputs;
    pd_sample* const* out = x->outputs;
    for (int i = 0; i < x->input_count; ++i) {
        if (out[i] != in[i]) std::memcpy(out[i], in[i], sizeof(pd_sample) * n);
    }
}

// The engine's inputs. Host samples that are floats are read where they are;
// doubles are rounded to the nearest float into the slots after the outputs'
// (all of them before any output is written: an output may be an input's memory).
template <typename Sample>
float** engine_inputs(Sample** host, [[maybe_unused]] float** slots, [[maybe_unused]] int count,
                      [[maybe_unused]] int n) {
    if constexpr (std::is_same<Sample, float>::value) {
        return host;
    } else {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < n; ++j) slots[i][j] = static_cast<float>(host[i][j]);
        }
        return slots;
    }
}
float** engine_inputs(const t_florn* x, int n) {
    return engine_inputs(x->inputs, x->scratch + x->output_count, x->input_count, n);
}

// The engine's output block into the host's, widened where the host's samples are doubles.
template <typename Sample>
void widen(Sample* out, const float* from, int n) {
    if constexpr (std::is_same<Sample, float>::value) {
        std::memcpy(out, from, sizeof(float) * n);
    } else {
        for (int j = 0; j < n; ++j) out[j] = from[j];
    }
}

void copy_scratch_out(const t_florn* x, int n) {
    for (int i = 0; i < x->output_count; ++i) widen(x->outputs[i], x->scratch[i], n);
}

[[gnu::noinline]] void write_silence(pd_sample* const* outputs, int count, int n) {
    for (int i = 0; i < count; ++i) std::memset(outputs[i], 0, sizeof(pd_sample) * n);
}

// A crossfade block. The weight f belongs to the signal fading out and falls by
// d per sample. The mix goes into the scratch buffers first and is copied out
// after: the host may hand out output buffers that are input buffers, and every
// input sample must be read before an output is written. The dry signal is the
// engine's input, in floats, so that the mix is the same in either host.
void crossfade_block(t_florn* x, float* const* in, int n, float f, float d) {
    float* const* sc = x->scratch;
    const int outs = x->output_count;
    const bool pairs = x->input_count == outs;
    const bool fading_in = x->active != 0;
    for (int j = 0; j < n; ++j) {
        const float g = 1.0f - f;
        for (int i = 0; i < outs; ++i) {
            if (pairs) {
                sc[i][j] = fading_in ? in[i][j] * f + sc[i][j] * g : sc[i][j] * f + in[i][j] * g;
            } else {
                sc[i][j] = fading_in ? sc[i][j] * g : sc[i][j] * f;
            }
        }
        f = f - d;
    }
    copy_scratch_out(x, n);
}

// The ordinary crossfade length at block size n: kFadeSeconds, at least one
// block, so that a switch never cuts between dry and processed.
int ordinary_fade_blocks(int rate, int n) {
    const int blocks = float_to_int(static_cast<float>(rate) * kFadeSeconds / static_cast<float>(n));
    return blocks < 1 ? 1 : blocks;
}

// A crossfade carried over to a new block size goes on from the weight it has
// reached, r/L, at the ordinary pace of the new size, in finer steps: its count
// and length are kept in units of 1/D of a block (fade_blocks = D F, a block
// takes D units off fade_remaining), so that the ratio keeps 24 bits of the
// weight where whole blocks of a short fade would round it far off. D F stays
// within 2^24 (kFadeUnits), where both convert to a float exactly (for any F'
// up to 2^24; beyond, D is 1); an ordinary fade has D = 1.

void carry_fade_over(t_florn* x, int blocks) {
    const long long r = x->fade_remaining;
    const long long length = x->fade_blocks;
    x->fade_blocks = blocks;
    if (r <= 0 || length <= 0 || length == blocks) return;  // nothing to carry, or the same length
    if (r >= length) {  // no block of it played yet: a whole fade at the new length
        x->fade_remaining = blocks;
        return;
    }
    const long long units = blocks < kFadeUnits ? kFadeUnits / blocks : 1;
    const long long scaled = units * blocks;
    long long carried = (2 * r * scaled + length) / (2 * length);  // r/L of the new length, rounded
    if (carried < 1) carried = 1;
    if (carried > scaled - 1) carried = scaled - 1;  // below 1, so that a reversal starts a fade
    x->fade_remaining = static_cast<int>(carried);
    x->fade_blocks = static_cast<int>(scaled);
}

void start_audio(t_florn* x, _signal** sp) {
    const int n = sp[0]->n;
    if (x->rate < 1) {
        x->rate = float_to_int(nearest_float(sp[0]->sr));
        reinit_keeping_controls(x, x->rate);
    }
    if (n > 0) carry_fade_over(x, ordinary_fade_blocks(x->rate, n));
    dsp_add(florn_perform, 2, x, static_cast<pd_word>(n));
    for (int i = 0; i < x->input_count; ++i) x->inputs[i] = sp[1 + i]->vec;
    for (int i = 0; i < x->output_count; ++i) x->outputs[i] = sp[1 + x->input_count + i]->vec;
    if (x->output_count > 0) make_scratch(x, n);
}

// The engine's blocks, out of line: inlined, they would make every block pay
// for their registers and stack, the bypass's copy too. The floating-point mode
// is set only where the engine runs; the bypass copies bits.
//
// A crossfade block takes D units of the count off (1 in an ordinary fade, see
// carry_fade_over); the last one, where less than one and a half blocks' worth
// is left, takes the rest, and the next fade has the ordinary length again.
[[gnu::noinline]] void fade_block(t_florn* x, int n, int r) {
    set_block_fp_mode();
    const int length = x->fade_blocks;
    const int blocks = ordinary_fade_blocks(x->rate, n);
    const int units = length > blocks ? length / blocks : 1;
    const bool last = 2LL * r < 3LL * units;
    x->fade_remaining = last ? 0 : r - units;
    if (last) x->fade_blocks = blocks;
    const float s = 1.0f / static_cast<float>(length);
    const float f = static_cast<float>(r) * s;
    // the weight this block takes off; 1 x s is s, so an ordinary fade steps by s / n
    const float taken = last ? f : static_cast<float>(units) * s;
    const float d = taken / static_cast<float>(n);
    float** in = engine_inputs(x, n);
    x->engine->compute(n, in, x->scratch);  // runs whatever the direction
    crossfade_block(x, in, n, f, d);
}

[[gnu::noinline]] void process_block(t_florn* x, int n) {
    set_block_fp_mode();
    x->engine->compute(n, engine_inputs(x, n), x->scratch);
    copy_scratch_out(x, n);
}

}  // namespace

void florn_dsp(t_florn* x, _signal** sp) {
    if (x->engine == nullptr) {
        return;
    }
    try {
        start_audio(x, sp);
    } catch (...) {  // say an engine's init threw: no scratch, so silence until the next start
        drop_scratch(x);
    }
}

pd_word* florn_perform(pd_word* w) noexcept {
    t_florn* x = reinterpret_cast<t_florn*>(w[1]);
    const int n = static_cast<int>(w[2]);
    if (x->engine == nullptr) {
        return w + 3;
    }
    if (x->scratch == nullptr) {
        write_silence(x->outputs, x->output_count, n);
        return w + 3;
    }
    const int r = x->fade_remaining;
    if (r > 0 && x->fade_blocks > 0) {
        fade_block(x, n, r);
    } else if (x->active != 0) {
        process_block(x, n);
    } else if (x->input_count == x->output_count) {
        pass_through(x, n);
    } else {
        write_silence(x->outputs, x->output_count, n);
    }
    return w + 3;
}
