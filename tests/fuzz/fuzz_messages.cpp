// One object, driven by the fuzzer's bytes: messages with any selector and 0 to 4
// atoms of any type code, starts of audio at any block size and rate, blocks of
// input with NaN, infinities and huge values. Checked on every run, beside the
// sanitizers: while the controls have stayed finite and in their declared
// ranges, a block of finite input gives finite output, also right after a block
// of non-finite input; and every answer to gain is one finite number, whatever
// the input was (the gain state starts afresh at the end of a bad block).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dravel.h"
#include "florn.h"
#include "fuzz_input.h"
#include "test_host.h"

namespace {

bool controls_in_range(const t_florn* x) {
    const PdUI* ui = x->registry;
    for (int i = 0; i < ui->entry_count; ++i) {
        const float v = *ui->entries[i].cell;
        if (!(v >= ui->entries[i].minimum && v <= ui->entries[i].maximum)) return false;
    }
    return true;
}

th::Arg atom(FuzzInput& in) {
    const int type = in.byte() % 12;
    if (type == PD_A_SYMBOL || type == PD_A_DEFSYM) return {type, 0.0f, in.text()};
    return {type, in.number(), {}};
}

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool setup = (dravel_tilde_setup(), true);
    (void)setup;
    FuzzInput in(data, size);
    std::vector<th::Arg> args;
    for (int i = in.byte() % 3; i > 0; --i) args.push_back(atom(in));
    t_florn* x = static_cast<t_florn*>(th::create("dravel~", args));

    bool audio = false, ever_out_of_range = false;
    int block = 64;
    for (int ops = 0; in.more() && ops < 200; ++ops) {
        switch (in.byte() % 4) {
            case 0: {  // a message
                const std::string selector = in.text();
                std::vector<th::Arg> atoms;
                for (int i = in.byte() % 5; i > 0; --i) atoms.push_back(atom(in));
                th::send(x, selector, atoms);
                break;
            }
            case 1: {  // a start of audio
                static const float rates[] = {44100, 48000, 96000, 1, 0, -5, 192001, 1e9f, 44100.9f, NAN};
                block = 1 + in.u16() % 8192;
                const th::Buffers buffers = static_cast<th::Buffers>(in.byte() % 3);
                th::start_audio({x}, rates[in.byte() % 10], block, buffers);
                audio = true;
                break;
            }
            case 2: {  // blocks of input
                if (!audio) break;
                for (int b = 1 + in.byte() % 4; b > 0; --b) {
                    bool finite_input = true;
                    const bool constant = in.byte() & 1;
                    for (int ch = 0; ch < 2; ++ch) {
                        float* buffer = th::input(x, ch);
                        float v = in.number();
                        for (int j = 0; j < block; ++j) {
                            if (!constant && j % 7 == 0) v = in.number();
                            buffer[j] = v;
                            finite_input = finite_input && std::isfinite(v);
                        }
                    }
                    ever_out_of_range = ever_out_of_range || (x->engine && !controls_in_range(x));
                    th::run_block();
                    if (finite_input && x->engine && !ever_out_of_range) {
                        for (int ch = 0; ch < 2; ++ch) {
                            for (int j = 0; j < block; ++j) {
                                if (!std::isfinite(th::output(x, ch)[j])) fail("non-finite output");
                            }
                        }
                    }
                }
                break;
            }
            case 3:  // a stop of audio
                th::stop_audio();
                audio = false;
                break;
        }
        for (const th::Message& m : th::sent()) {
            if (m.selector == "gain" && (m.args.size() != 1 || !std::isfinite(m.args[0].f))) {
                fail("an answer to gain that is not one finite number");
            }
        }
        th::sent().clear();
        th::errors().clear();
    }
    th::stop_audio();
    th::destroy(x);
    return 0;
}
