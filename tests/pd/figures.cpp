// The data behind the pictures in docs/, made from the real object in headless
// Pd, so the pictures cannot drift from the code:
//   figures write DIR        writes transfer.txt, steps.txt, crossfade.txt, messages.txt
//   figures check DIR REF    writes them into DIR and compares with REF: numbers
//                            within 0.01 dB, the console transcript exactly
// All signals are DC on both channels, so that a level is one sample and the
// gain is output over input.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pd_patch.h"
#include "signals.h"
#include "wav.h"

namespace {

constexpr int kRate = 44100;
constexpr double kTolerance = 0.01;  // dB

// Amplitude of each channel for a detector level (|left| + |right|) in dB.
float amplitude(double level_db) { return static_cast<float>(0.5 * std::pow(10.0, level_db / 20.0)); }
double level_db(float a) { return 20.0 * std::log10(2.0 * std::fabs(a) + 1e-30); }

// Plays `in` through the objects in Pd; returns each object's left output.
std::vector<std::vector<float>> play(const std::string& dir, const testsig::Stereo& in,
                                     const std::vector<pdtest::Recorded>& objects) {
    std::vector<std::vector<float>> outs;
    if (!testsig::write_wav(dir + "/in.wav", in, kRate)) return outs;
    const int blocks = in.size() / pdtest::kBlock;
    const pdtest::Run run = pdtest::run_pd(pdtest::write_audio_patch(dir, objects, blocks),
                                           {"-r " + std::to_string(kRate)});
    if (run.status != 0) return outs;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        testsig::Stereo out;
        if (!testsig::read_wav(dir + "/out_" + std::to_string(k) + ".wav", out)) return {};
        outs.push_back(out.left);
    }
    return outs;
}

testsig::Stereo dc(const std::vector<std::pair<double, double>>& segments) {  // (seconds, level dB)
    testsig::Stereo s;
    for (const auto& [seconds, db] : segments) {
        const int n = static_cast<int>(seconds * kRate);
        s.left.insert(s.left.end(), n, amplitude(db));
        s.right.insert(s.right.end(), n, amplitude(db));
    }
    const int whole = s.size() / pdtest::kBlock * pdtest::kBlock;
    s.left.resize(whole);
    s.right.resize(whole);
    return s;
}

std::vector<pdtest::Timed> settings(float ratio, float att, float rel) {
    return {{0, "ratio", {ratio}}, {0, "thresh", {-20}}, {0, "att", {att}}, {0, "rel", {rel}}};
}

// Static curve: steady levels from -50 to +6 dB, 0.2 s each, at four ratios.
bool transfer(const std::string& dir, std::ostream& data) {
    const double step = 0.2;
    std::vector<std::pair<double, double>> segments;
    for (int db = -50; db <= 6; db += 2) segments.push_back({step, db});
    segments.push_back({step, -50});  // room for the whole last step after the cut to whole blocks
    const float ratios[] = {1, 2, 4, 10};
    std::vector<pdtest::Recorded> objects;
    for (float r : ratios) objects.push_back({"", settings(r, 1, 1)});
    const auto outs = play(dir, dc(segments), objects);
    if (outs.size() != 4) return false;
    data << "# input level (dB, |L|+|R|), output level at ratio 1, 2, 4, 10; threshold -20 dB\n";
    const int n = static_cast<int>(step * kRate);
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        data << segments[i].second;
        for (const auto& out : outs) data << " " << level_db(out[i * n + n * 9 / 10]);  // settled
        data << "\n";
    }
    return true;
}

// Attack and release: a step from -40 to -6 dB and back, ratio 4, two settings.
bool steps(const std::string& dir, std::ostream& data) {
    const testsig::Stereo in = dc({{0.3, -40}, {1.0, -6}, {1.2, -40}});
    const auto outs = play(dir, in, {{"", settings(4, 5, 50)}, {"", settings(4, 50, 500)}});
    if (outs.size() != 2) return false;
    data << "# time (s), input level (dB, |L|+|R|), gain (dB) with att 5 rel 50, with att 50 rel 500; "
            "ratio 4, threshold -20 dB\n";
    for (int i = 0; i < in.size(); i += kRate / 500) {
        data << static_cast<double>(i) / kRate << " " << level_db(in.left[i]);
        for (const auto& out : outs) data << " " << 20.0 * std::log10(out[i] / in.left[i]);
        data << "\n";
    }
    return true;
}

// active 0 at 0.5 s, active 1 at 1.0 s, on a steady -6 dB input at ratio 4.
bool crossfade(const std::string& dir, std::ostream& data) {
    const testsig::Stereo in = dc({{1.5, -6}});
    std::vector<pdtest::Timed> schedule = settings(4, 5, 50);
    const int off = static_cast<int>(0.5 * kRate) / pdtest::kBlock, on = kRate / pdtest::kBlock;
    schedule.push_back({off, "active", {0}});
    schedule.push_back({on, "active", {1}});
    const auto outs = play(dir, in, {{"", schedule}});
    if (outs.size() != 1) return false;
    data << "# time (s), output level (dB, |L|+|R|); input -6 dB, active 0 at "
         << static_cast<double>(off * pdtest::kBlock) / kRate << " s, active 1 at "
         << static_cast<double>(on * pdtest::kBlock) / kRate << " s\n";
    for (int i = 0; i < in.size(); i += kRate / 1000) {
        data << static_cast<double>(i) / kRate << " " << level_db(outs[0][i]) << "\n";
    }
    return true;
}

// What a patch sees of the message interface, with an instance id.
bool messages(const std::string& dir, std::ostream& data) {
    pdtest::Patch patch;
    const int start = patch.obj("loadbang");
    const int order = patch.obj("t b b");
    const int quit = patch.msg("\\; pd quit");
    const int box = patch.msg(
        "bang \\, ratio 4 \\, ratio \\, left/dravel/att 20 \\, /left/dravel/att \\, thresh -30 \\, "
        "dravel/thresh \\, active \\, active 0 \\, active \\, att 1 2 \\, ratio fast \\, gain \\, gain 3");
    const int object = patch.obj("dravel~ left");
    const int print = patch.obj("print dravel");
    patch.connect(start, 0, order, 0);
    patch.connect(order, 0, quit, 0);
    patch.connect(order, 1, box, 0);
    patch.connect(box, 0, object, 0);
    patch.connect(object, 0, print, 0);
    if (!patch.write(dir + "/messages.pd")) return false;
    const pdtest::Run run = pdtest::run_pd(dir + "/messages.pd");
    if (run.status != 0) return false;
    data << "# [dravel~ left] receiving: bang, ratio 4, ratio, left/dravel/att 20, /left/dravel/att,\n"
            "# thresh -30, dravel/thresh, active, active 0, active, att 1 2, ratio fast, gain, gain 3\n";
    for (const std::string& line : run.lines) data << line << "\n";
    return true;
}

struct Figure {
    const char* file;
    bool (*make)(const std::string&, std::ostream&);
    bool numeric;
};
const Figure kFigures[] = {{"transfer.txt", transfer, true},
                           {"steps.txt", steps, true},
                           {"crossfade.txt", crossfade, true},
                           {"messages.txt", messages, false}};

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

// Same lines; numbers within the tolerance. Returns a description of the first
// difference, or "".
std::string compare(const std::string& a, const std::string& b, bool numeric) {
    const auto x = lines_of(a), y = lines_of(b);
    if (x.size() != y.size()) return "line counts " + std::to_string(x.size()) + " and " + std::to_string(y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!numeric || x[i].rfind('#', 0) == 0) {
            if (x[i] != y[i]) return "line " + std::to_string(i + 1) + ": " + x[i] + " | " + y[i];
            continue;
        }
        std::istringstream p(x[i]), q(y[i]);
        double u, v;
        while (p >> u) {
            if (!(q >> v) || !(std::fabs(u - v) <= kTolerance)) {
                return "line " + std::to_string(i + 1) + ": " + x[i] + " | " + y[i];
            }
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "write" && argc == 3) || (mode == "check" && argc == 4))) {
        std::fprintf(stderr, "usage: figures write DIR | figures check DIR REFERENCE_DIR\n");
        return 2;
    }
    const std::string dir = argv[2];
    int failures = 0;
    for (const Figure& f : kFigures) {
        const std::string work = pdtest::work_dir(std::string("figures_") + f.file);
        std::ofstream out(dir + "/" + f.file);
        out.precision(6);
        if (!f.make(work, out)) {
            std::fprintf(stderr, "%s: could not be made in Pd\n", f.file);
            ++failures;
            continue;
        }
        out.close();
        if (mode == "check") {
            const std::string d = compare(dir + "/" + f.file, std::string(argv[3]) + "/" + f.file, f.numeric);
            std::printf("%s: %s\n", f.file, d.empty() ? "unchanged" : ("moved: " + d).c_str());
            failures += !d.empty();
        }
    }
    if (mode == "check") std::printf("%d passed, %d failed\n", 4 - failures, failures);
    return failures == 0 ? 0 : 1;
}
