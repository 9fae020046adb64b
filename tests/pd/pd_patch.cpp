#include "pd_patch.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "wav.h"

namespace pdtest {

namespace {

Target read_target(const std::string& path) {
    std::map<std::string, std::string> v;
    std::ifstream f(path);
    for (std::string line; std::getline(f, line);) {
        const std::size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (!f.eof() || v["pd"].empty()) {
        std::fprintf(stderr, "cannot read the Pd under test from %s\n", path.c_str());
        std::exit(2);
    }
    Target t;
    t.name = v["name"];
    t.runner = v["runner"];
    t.pd = v["pd"];
    t.pd_flags = v["pd_flags"];
    t.plugin_dir = v["plugin_dir"];
    t.plugin = v["plugin"];
    t.pd_plugin = v["pd_plugin"];
    t.reference = v["reference"];
    t.reference_runner = v["reference_runner"];
    t.pd_version = v["pd_version"];
    t.libc = v["libc"];
    t.reference_libc = v["reference_libc"].empty() ? t.libc : v["reference_libc"];
    t.math = v["math"];
    if (v["tabwrite"] == "keep") t.tabwrite = Target::Tabwrite::Keeps;
    if (v["tabwrite"] == "finite") t.tabwrite = Target::Tabwrite::KeepsFinite;
    return t;
}

}  // namespace

const Target& target() {
    static const Target t = [] {
        const char* file = std::getenv("DRAVEL_PD_TARGET");
        return read_target(file != nullptr && *file != '\0' ? file : DRAVEL_PD_TARGET_DEFAULT);
    }();
    return t;
}

namespace {
bool at_least(const std::string& version, int want_minor) {
    int major = 0, minor = 0;
    return std::sscanf(version.c_str(), "%d.%d", &major, &minor) == 2 && (major > 0 || minor >= want_minor);
}
}  // namespace

bool Target::multichannel() const { return at_least(pd_version, 54); }

bool Target::verbose_unasked() const { return !at_least(pd_version, 52); }

// Pd tests the two top exponent bits: both clear (below 2^-63) or both set (at
// or above 2^65, infinities and NaNs) is stored as 0.
float Target::recorded(float v) const {
    // arm64: [tabwrite~] keeps every value, but a denormal does not survive the
    // way in (arm64 Pd 0.53's [soundfiler] reads it as a zero of its sign)
    if (tabwrite == Tabwrite::Keeps) return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v;
    // 64-bit-float Pd: [tabwrite~] keeps every finite value (its test is on a
    // double's exponent), but a denormal and -0 arrive as +0 (Pd64 0.55's way
    // from the file, seen on amd64)
    if (tabwrite == Tabwrite::KeepsFinite) return std::isnormal(v) ? v : 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint32_t top = bits & 0x60000000u;
    return top == 0 || top == 0x60000000u ? 0.0f : v;
}

int Patch::obj(const std::string& text) {
    lines_.push_back("#X obj 10 " + std::to_string(10 + 30 * boxes_) + " " + text + ";");
    return boxes_++;
}

int Patch::msg(const std::string& text) {
    lines_.push_back("#X msg 10 " + std::to_string(10 + 30 * boxes_) + " " + text + ";");
    return boxes_++;
}

void Patch::connect(int from, int outlet, int to, int inlet) {
    lines_.push_back("#X connect " + std::to_string(from) + " " + std::to_string(outlet) + " " +
                     std::to_string(to) + " " + std::to_string(inlet) + ";");
}

bool Patch::write(const std::string& path) const {
    std::ofstream f(path);
    f << "#N canvas 0 0 600 400 12;\n";
    for (const std::string& l : lines_) f << l << "\n";
    return static_cast<bool>(f);
}

Run run_pd(const std::string& patch, const std::vector<std::string>& flags, const std::string& runner) {
    const Target& t = target();
    std::string cmd = "timeout 900 " + runner + " " + t.runner + " '" + t.pd +
                      "' -nrt -nosound -nogui -noprefs -stderr -batch " + t.pd_flags + " -path '" + t.plugin_dir + "'";
    for (const std::string& f : flags) cmd += " " + f;
    cmd += " -open '" + patch + "'";
    return run_shell(cmd);
}

Run run_shell(const std::string& command) {
    Run run{-1, {}};
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return run;
    char line[8192];
    while (std::fgets(line, sizeof line, p) != nullptr) {
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        run.lines.push_back(l);
    }
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

Run run_beside_pd(const std::string& program, const std::string& args) {
    const Target& t = target();
    const std::string folder = t.reference.substr(0, t.reference.rfind('/') + 1);
    return run_shell(t.reference_runner + " '" + folder + program + "' " + args);
}

std::vector<std::string> without_soundfiler_notes(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& l : lines) {
        if (l.find(": biggest amplitude = ") == std::string::npos) kept.push_back(l);
    }
    return kept;
}

std::string Timed::text() const {
    std::string s = selector;
    for (float a : args) {
        char t[32];
        std::snprintf(t, sizeof t, " %.9g", static_cast<double>(a));
        s += t;
    }
    return s;
}

AudioFrame add_audio_frame(Patch& patch, const std::string& dir, int frames) {
    AudioFrame f;
    const int start = patch.obj("loadbang");
    f.order = patch.obj("t b b b b b b");
    patch.connect(start, 0, f.order, 0);
    patch.obj("table inL");
    patch.obj("table inR");
    const int read = patch.msg("read -resize " + dir + "/in.wav inL inR");
    f.files = patch.obj("soundfiler");
    patch.connect(f.order, 5, read, 0);
    patch.connect(read, 0, f.files, 0);
    const int dsp = patch.msg("\\; pd dsp 1");
    patch.connect(f.order, 3, dsp, 0);
    f.play_l = patch.obj("tabplay~ inL");
    f.play_r = patch.obj("tabplay~ inR");
    patch.connect(f.order, 1, f.play_l, 0);
    patch.connect(f.order, 1, f.play_r, 0);
    const int end = patch.obj("delay " + std::to_string(frames) + " 1 samp");
    f.finish = patch.obj("t b b");
    const int quit = patch.msg("\\; pd quit");
    patch.connect(f.order, 0, end, 0);
    patch.connect(end, 0, f.finish, 0);
    patch.connect(f.finish, 0, quit, 0);
    return f;
}

std::string write_audio_patch(const std::string& dir, const std::vector<Recorded>& objects, int blocks) {
    pdtest::Patch patch;
    const int frames = blocks * kBlock;
    const AudioFrame frame = add_audio_frame(patch, dir, frames);
    const int order = frame.order, files = frame.files, finish = frame.finish;
    const int playL = frame.play_l, playR = frame.play_r;

    for (std::size_t k = 0; k < objects.size(); ++k) {
        const Recorded& in = objects[k];
        const std::string n = std::to_string(k);
        patch.obj("table outL" + n + " " + std::to_string(frames));
        patch.obj("table outR" + n + " " + std::to_string(frames));
        const int object = patch.obj("dravel~ " + in.object_args);
        std::string first;
        for (const Timed& m : in.schedule) {
            if (m.block == 0) first += (first.empty() ? "" : " \\, ") + m.text();
        }
        if (!first.empty()) {
            const int box = patch.msg(first);
            patch.connect(order, 2, box, 0);
            patch.connect(box, 0, object, 0);
        }
        const int recL = patch.obj("tabwrite~ outL" + n);
        const int recR = patch.obj("tabwrite~ outR" + n);
        patch.connect(order, 1, recL, 0);
        patch.connect(order, 1, recR, 0);
        patch.connect(playL, 0, object, 1);
        patch.connect(playR, 0, object, 2);
        patch.connect(object, 1, recL, 0);
        patch.connect(object, 2, recR, 0);
        for (const Timed& m : in.schedule) {
            if (m.block == 0) continue;
            const int wait = patch.obj("delay " + std::to_string(m.block * kBlock) + " 1 samp");
            const int box = patch.msg(m.text());
            patch.connect(order, 0, wait, 0);
            patch.connect(wait, 0, box, 0);
            patch.connect(box, 0, object, 0);
        }
        const int write = patch.msg("write -bytes 4 -wave " + dir + "/out_" + n + ".wav outL" + n + " outR" + n);
        patch.connect(finish, 1, write, 0);
        patch.connect(write, 0, files, 0);
    }
    const std::string path = dir + "/audio.pd";
    patch.write(path);
    return path;
}

namespace {

// pd_reference on DIR's files, beside the Pd under test; `what` is the plug-in
// file, or --formulas.
std::vector<testsig::Stereo> run_reference(const std::string& dir, const std::vector<Recorded>& objects, int rate,
                                           int blocks, const std::string& what) {
    {
        std::ofstream f(dir + "/reference.txt");
        f << "rate " << rate << "\nblocks " << blocks << "\n";
        for (const Recorded& o : objects) {
            f << "object " << o.object_args << "\n";
            for (const Timed& m : o.schedule) f << "at " << m.block << " " << m.text() << "\n";
        }
        if (!f) return {};
    }
    const Target& t = target();
    if (std::system((t.reference_runner + " '" + t.reference + "' '" + what + "' '" + dir + "'").c_str()) != 0) {
        return {};
    }
    std::vector<testsig::Stereo> out(objects.size());
    for (std::size_t k = 0; k < objects.size(); ++k) {
        if (!testsig::read_wav(dir + "/ref_" + std::to_string(k) + ".wav", out[k])) return {};
    }
    return out;
}

}  // namespace

std::vector<testsig::Stereo> reference(const std::string& dir, const std::vector<Recorded>& objects, int rate,
                                       int blocks) {
    return run_reference(dir, objects, rate, blocks, target().plugin);
}

std::vector<testsig::Stereo> formulas(const std::string& dir, const std::vector<Recorded>& objects, int rate,
                                      int blocks) {
    return run_reference(dir, objects, rate, blocks, "--formulas");
}

std::string work_dir(const std::string& name) {
    const std::string dir = std::string(DRAVEL_PD_WORK_DIR) + "/" + target().name + "/" + name;
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

}  // namespace pdtest
