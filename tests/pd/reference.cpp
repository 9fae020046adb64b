// The expected output of an audio patch: the same plug-in file, objects and
// messages, driven block by block by the test host; or the compressor's formulas
// evaluated one sample at a time. A program of its own so that it runs on the
// libc (and, through an emulator, the machine) of the Pd under test, whose maths
// the plug-in then uses.
//   pd_reference PLUGIN DIR       reads DIR/in.wav and DIR/reference.txt, writes DIR/ref_K.wav
//                                 and DIR/gain_K.wav, frame B the object's answer to
//                                 gain just before block B, after that block's messages
//   pd_reference --formulas DIR   the same from the formulas, frame B of gain_K.wav
//                                 their gain state then: controls only, no active
//   pd_reference --libc           prints the C library's version
//   pd_reference --math           prints the mathematics the engine chose at load
//                                 on this libc, as the plug-in chooses in Pd
//   pd_reference --math VERSION   ... chooses for glibc VERSION, on this machine
// reference.txt: "rate R", "blocks N", then per object "object ARGS..." followed
// by its "at BLOCK SELECTOR NUMBERS..." lines; ARGS are read as Pd reads a box.
#include <gnu/libc-version.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "fp_mode.h"
#include "reference.h"
#include "signals.h"
#include "test_host.h"
#include "vmath/vmath.h"
#include "wav.h"

namespace {

constexpr int kBlock = 64;  // Pd's default block size, as the audio patches run

struct Timed {
    int block;
    std::string selector;
    std::vector<th::Arg> args;
};

struct Object {
    std::vector<th::Arg> args;
    std::vector<Timed> schedule;
};

// A word that reads whole as a number is a float, as in a Pd box.
th::Arg atom(const std::string& word) {
    char* end = nullptr;
    const float f = std::strtof(word.c_str(), &end);
    if (!word.empty() && end == word.c_str() + word.size()) return th::F(f);
    return th::S(word);
}

bool read_description(const std::string& path, int& rate, int& blocks, std::vector<Object>& objects) {
    std::ifstream f(path);
    if (!f) return false;
    rate = 0;
    blocks = 0;
    for (std::string line; std::getline(f, line);) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "rate") {
            words >> rate;
        } else if (key == "blocks") {
            words >> blocks;
        } else if (key == "object") {
            objects.push_back({});
            for (std::string w; words >> w;) objects.back().args.push_back(atom(w));
        } else if (key == "at" && !objects.empty()) {
            Timed m;
            if (!(words >> m.block >> m.selector)) return false;
            for (std::string w; words >> w;) m.args.push_back(atom(w));
            objects.back().schedule.push_back(m);
        } else {
            return false;
        }
    }
    return rate > 0 && blocks > 0 && !objects.empty();
}

// Separate buffers: Pd hands out outputs that are inputs, and the object must
// give the same result either way.
testsig::Stereo process(const Object& o, int rate, int blocks, const testsig::Stereo& in, testsig::Stereo& gains) {
    testsig::Stereo out;
    gains = {};
    void* object = th::create("dravel~", o.args);
    th::start_audio({object}, static_cast<float>(rate), kBlock, th::Buffers::Separate);
    for (int b = 0; b < blocks; ++b) {
        for (const Timed& m : o.schedule) {
            if (m.block == b) th::send(object, m.selector, m.args);
        }
        th::sent().clear();
        th::send(object, "gain");
        const float gain = th::sent().size() == 1 && th::sent()[0].args.size() == 1
                               ? static_cast<float>(th::sent()[0].args[0].f)
                               : std::numeric_limits<float>::quiet_NaN();  // no answer: matches nothing
        gains.left.push_back(gain);
        gains.right.push_back(gain);
        std::copy_n(in.left.data() + b * kBlock, kBlock, th::input(object, 0));
        std::copy_n(in.right.data() + b * kBlock, kBlock, th::input(object, 1));
        th::run_block();
        out.left.insert(out.left.end(), th::output(object, 0), th::output(object, 0) + kBlock);
        out.right.insert(out.right.end(), th::output(object, 1), th::output(object, 1) + kBlock);
    }
    th::stop_audio();
    th::destroy(object);
    return out;
}

// A control named by its full path or trailing components; -1 for none.
int control_index(const std::string& selector) {
    const char* names[] = {"att", "rel", "ratio", "thresh"};
    const std::string last = selector.substr(selector.rfind('/') + 1);
    for (int i = 0; i < 4; ++i) {
        if (last == names[i]) return i;
    }
    return -1;
}

// The formulas with the controls as the object reads them, at the start of a
// block, and in the plug-in's floating-point mode.
bool formulas(const Object& o, int rate, int blocks, const testsig::Stereo& in, testsig::Stereo& out,
              testsig::Stereo& gains) {
    for (const th::Arg& a : o.args) {
        if (a.type == PD_A_FLOAT) rate = static_cast<int>(a.f);  // a number fixes the rate
    }
    float controls[4] = {1, 1, 1, 0};  // att, rel, ratio, thresh as created
    for (const Timed& m : o.schedule) {
        if (control_index(m.selector) < 0 || m.args.size() != 1) return false;
    }
    Reference ref(rate);
    out = in;
    gains = {};
    for (int b = 0; b < blocks; ++b) {
        for (const Timed& m : o.schedule) {
            if (m.block == b) controls[control_index(m.selector)] = m.args[0].f;
        }
        gains.left.push_back(ref.g_db);
        gains.right.push_back(ref.g_db);
        set_block_fp_mode();
        for (int j = b * kBlock; j < (b + 1) * kBlock; ++j) {
            ref.step(controls[0], controls[1], controls[2], controls[3], in.left[j], in.right[j], out.left[j],
                     out.right[j]);
        }
        ref.end_block();
    }
    out.left.resize(static_cast<std::size_t>(blocks) * kBlock);
    out.right.resize(static_cast<std::size_t>(blocks) * kBlock);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--libc") == 0) {
        std::printf("%s\n", gnu_get_libc_version());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--math") == 0) {
        std::printf("%s\n", dravel_vmath::functions().name);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--math") == 0) {
        std::printf("%s\n", dravel_vmath::select(argv[2]));
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: pd_reference PLUGIN DIR | --formulas DIR | --libc | --math [VERSION]\n");
        return 2;
    }
    const bool from_formulas = std::strcmp(argv[1], "--formulas") == 0;
    const std::string dir = argv[2];
    int rate = 0, blocks = 0;
    std::vector<Object> objects;
    if (!read_description(dir + "/reference.txt", rate, blocks, objects)) {
        std::fprintf(stderr, "pd_reference: cannot read %s/reference.txt\n", dir.c_str());
        return 1;
    }
    testsig::Stereo in;
    if (!testsig::read_wav(dir + "/in.wav", in) || in.size() < blocks * kBlock) {
        std::fprintf(stderr, "pd_reference: %s/in.wav is missing or short\n", dir.c_str());
        return 1;
    }
    if (!from_formulas && !th::load_plugin(argv[1], "dravel_tilde_setup")) {
        std::fprintf(stderr, "pd_reference: cannot load %s\n", argv[1]);
        return 1;
    }
    for (std::size_t k = 0; k < objects.size(); ++k) {
        testsig::Stereo out, gains;
        if (!from_formulas) {
            out = process(objects[k], rate, blocks, in, gains);
        } else if (!formulas(objects[k], rate, blocks, in, out, gains)) {
            std::fprintf(stderr, "pd_reference: the formulas take controls only\n");
            return 1;
        }
        if (!testsig::write_wav(dir + "/ref_" + std::to_string(k) + ".wav", out, rate)) return 1;
        if (!testsig::write_wav(dir + "/gain_" + std::to_string(k) + ".wav", gains, rate)) return 1;
    }
    return 0;
}
