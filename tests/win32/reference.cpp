// Linux side of the Windows comparison: writes in_NAME.wav and ref_NAME.wav for
// every run into the folder given, from a Linux plug-in file (the one built with
// the Windows mathematics: tests/via_double/).
#include <cstdio>

#include "signals.h"
#include "wav.h"
#include "scenario.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: win32_reference PLUGIN DIR\n");
        return 2;
    }
    if (!th::load_plugin(argv[1], "dravel_tilde_setup")) return 1;
    const std::string dir = argv[2];
    for (const scenario::Run& run : scenario::runs()) {
        const testsig::Stereo in = scenario::input(run);
        const testsig::Stereo out = scenario::process(run, in);
        if (!testsig::write_wav(dir + "/in_" + run.name + ".wav", in, run.rate) ||
            !testsig::write_wav(dir + "/ref_" + run.name + ".wav", out, run.rate)) {
            return 1;
        }
    }
    return 0;
}
