// Runs the real plug-in file through the test host over a signal full of
// denormals, as Pd would: loaded, created at 48000 Hz, compressing, in blocks
// of 64 with the output buffers crossed over the inputs. Writes the output;
// the input too when it makes one (so that every target can run the same
// input). Fails if any output sample is a denormal: with the plug-in's
// floating-point mode every result is flushed.
//   denormal_run PLUGIN OUT.wav NEW_IN.wav | denormal_run PLUGIN OUT.wav --input IN.wav
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "signals.h"
#include "test_host.h"
#include "wav.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;

// Denormal inputs of both signs in silence, in music that drives the gain down,
// and tiny normal inputs whose products with that gain fall below FLT_MIN.
testsig::Stereo make_input() {
    testsig::Stereo in = testsig::music(kRate, kRate, 3);
    for (int i = 0; i < 9600; ++i) {
        in.left[i] = (i % 3 == 0) ? 0.0f : ((i % 2) ? 1e-40f : -3e-42f);
        in.right[i] = (i % 5 == 0) ? -1e-45f : 7e-39f;
    }
    for (int i = 9600; i < 28800; i += 7) in.right[i] = (i % 2) ? 2e-39f : -1e-40f;
    for (int i = 28800; i < 38400; ++i) {
        in.left[i] = (i % 2) ? 1.5e-38f : -2.5e-38f;
        in.right[i] = 3e-38f;
    }
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    const bool given = argc == 5 && std::strcmp(argv[3], "--input") == 0;
    if (!(argc == 4 || given)) {
        std::fprintf(stderr, "usage: denormal_run PLUGIN OUT.wav NEW_IN.wav | PLUGIN OUT.wav --input IN.wav\n");
        return 2;
    }
    testsig::Stereo in;
    if (given) {
        if (!testsig::read_wav(argv[4], in)) return 1;
    } else {
        in = make_input();
        if (!testsig::write_wav(argv[3], in, kRate)) return 1;
    }
    if (!th::load_plugin(argv[1], "dravel_tilde_setup")) return 1;
    void* x = th::create("dravel~", {th::F(kRate)});
    if (x == nullptr) return 1;
    th::send(x, "thresh", {th::F(-20)});
    th::send(x, "ratio", {th::F(4)});
    th::send(x, "att", {th::F(2)});
    th::send(x, "rel", {th::F(300)});
    th::start_audio({x}, kRate, kBlock, th::Buffers::Crossed);
    testsig::Stereo out;
    for (int at = 0; at + kBlock <= in.size(); at += kBlock) {
        for (int j = 0; j < kBlock; ++j) {
            th::input(x, 0)[j] = in.left[at + j];
            th::input(x, 1)[j] = in.right[at + j];
        }
        th::run_block();
        for (int j = 0; j < kBlock; ++j) {
            out.left.push_back(th::output(x, 0)[j]);
            out.right.push_back(th::output(x, 1)[j]);
        }
    }
    th::stop_audio();
    th::destroy(x);

    int denormal = 0, zero_from_nonzero = 0, nonzero = 0;
    for (int i = 0; i < out.size(); ++i) {
        for (const auto* ch : {&out.left, &out.right}) {
            const float y = (*ch)[i];
            denormal += y != 0.0f && std::fabs(y) < FLT_MIN;
            nonzero += y != 0.0f;
        }
        zero_from_nonzero += (out.left[i] == 0.0f && in.left[i] != 0.0f) +
                             (out.right[i] == 0.0f && in.right[i] != 0.0f);
    }
    std::printf("%d output samples: %d nonzero, %d flushed to zero from nonzero input, %d denormal\n",
                2 * out.size(), nonzero, zero_from_nonzero, denormal);
    if (!testsig::write_wav(argv[2], out, kRate)) return 1;
    return denormal == 0 && nonzero > 0 && zero_from_nonzero > 0 ? 0 : 1;
}
