// Creation arguments: any sequence of atoms, then the object's whole life:
// a start of audio, a block, a bang, and freeing it (leaks show at exit).
#include <vector>

#include "florn.h"
#include "fuzz_input.h"
#include "test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool setup = (dravel_tilde_setup(), true);
    (void)setup;
    FuzzInput in(data, size);
    std::vector<th::Arg> args;
    while (in.more() && args.size() < 64) {
        const int type = in.byte() % 12;
        if (type == PD_A_SYMBOL || type == PD_A_DEFSYM) {
            args.push_back({type, 0.0f, in.text()});
        } else {
            args.push_back({type, in.number(), {}});
        }
    }
    void* x = th::create("dravel~", args);
    th::start_audio({x}, 48000, 64);
    th::run_block();
    th::send(x, "bang");
    th::stop_audio();
    th::destroy(x);
    th::sent().clear();
    return 0;
}
