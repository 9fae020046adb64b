// The expected output of an audio patch: the same plug-in file, objects and
// messages, driven block by block by the test host. A program of its own so that
// it runs on the libc (and, through an emulator, the machine) of the Pd under
// test, whose maths the plug-in then uses.
//   pd_reference PLUGIN DIR   reads DIR/in.wav and DIR/reference.txt, writes DIR/ref_K.wav
//   pd_reference --libc       prints the C library's version
// reference.txt: "rate R", "blocks N", then per object "object ARGS..." followed
// by its "at BLOCK SELECTOR NUMBERS..." lines; ARGS are read as Pd reads a box.
#include <gnu/libc-version.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "signals.h"
#include "test_host.h"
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
testsig::Stereo process(const Object& o, int rate, int blocks, const testsig::Stereo& in) {
    testsig::Stereo out;
    void* object = th::create("dravel~", o.args);
    th::start_audio({object}, static_cast<float>(rate), kBlock, th::Buffers::Separate);
    for (int b = 0; b < blocks; ++b) {
        for (const Timed& m : o.schedule) {
            if (m.block == b) th::send(object, m.selector, m.args);
        }
        std::memcpy(th::input(object, 0), in.left.data() + b * kBlock, sizeof(float) * kBlock);
        std::memcpy(th::input(object, 1), in.right.data() + b * kBlock, sizeof(float) * kBlock);
        th::run_block();
        out.left.insert(out.left.end(), th::output(object, 0), th::output(object, 0) + kBlock);
        out.right.insert(out.right.end(), th::output(object, 1), th::output(object, 1) + kBlock);
    }
    th::stop_audio();
    th::destroy(object);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--libc") == 0) {
        std::printf("%s\n", gnu_get_libc_version());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: pd_reference PLUGIN DIR | --libc\n");
        return 2;
    }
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
    if (!th::load_plugin(argv[1], "dravel_tilde_setup")) {
        std::fprintf(stderr, "pd_reference: cannot load %s\n", argv[1]);
        return 1;
    }
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const testsig::Stereo out = process(objects[k], rate, blocks, in);
        if (!testsig::write_wav(dir + "/ref_" + std::to_string(k) + ".wav", out, rate)) return 1;
    }
    return 0;
}
