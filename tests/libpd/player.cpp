#include "player.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

#include "wav.h"

namespace lpd {

namespace {

constexpr int kInputs = 2, kOutputs = 4;  // [adc~ 1 2]; [dac~ 1 2] and the added object's [dac~ 3 4]
constexpr const char* kAnnouncement = "[florn] dravel~: 2 inputs, 2 outputs";

// The hooks are process-wide and run on the thread that drives an instance:
// each thread names the console of the instance it drives.
thread_local Console* t_sink = nullptr;
std::atomic<int> g_announcements{0};
// Pd 0.53 keeps the audio settings in process-wide variables that each
// instance's libpd_init_audio writes and reads back under its own lock only:
// two at once could give one instance the other's rate. An app serialises it.
std::mutex g_audio_settings;

std::string number(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    return text;
}

std::string atoms(int argc, libpd_atom* argv) {
    std::string text;
    for (int i = 0; i < argc; ++i, argv = libpd_next_atom(argv)) {
        text += ' ';
        if (libpd_is_float(argv)) {
            text += number(libpd_get_float(argv));
        } else if (libpd_is_symbol(argv)) {
            text += libpd_get_symbol(argv);
        } else {
            text += '?';
        }
    }
    return text;
}

void on_print(const char* text) {
    if (t_sink == nullptr) return;  // libpd's own start, before any instance of ours
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '\n') {
            t_sink->partial += *c;
            continue;
        }
        if (t_sink->partial == kAnnouncement) ++g_announcements;
        // echoed: the test's output then shows what came before a crash
        std::fprintf(stderr, "[%s] %s\n", t_sink->name.c_str(), t_sink->partial.c_str());
        t_sink->lines.push_back(t_sink->partial);
        t_sink->partial.clear();
    }
}

void on_message(const char* receiver, const char* selector, int argc, libpd_atom* argv) {
    if (t_sink != nullptr) t_sink->messages.push_back(std::string(receiver) + ": " + selector + atoms(argc, argv));
}

void on_list(const char* receiver, int argc, libpd_atom* argv) {
    if (t_sink != nullptr) t_sink->messages.push_back(std::string(receiver) + ": list" + atoms(argc, argv));
}

std::string dravel_box(const std::string& args) { return args.empty() ? "dravel~" : "dravel~ " + args; }

// [adc~ 1 2] into the object's audio inlets, its audio outlets into [dac~ OUTS],
// a receiver into its message inlet, its message outlet to a sender; and, when
// `route`, its reports of kind vslider through [route vslider] to another sender.
bool write_patch(const std::string& path, const std::string& args, const char* outs, const char* in,
                 const char* out, bool route) {
    std::ofstream f(path);
    f << "#N canvas 0 0 450 300 12;\n"
      << "#X obj 10 10 adc~ 1 2;\n"
      << "#X obj 10 50 " << dravel_box(args) << ";\n"
      << "#X obj 10 90 dac~ " << outs << ";\n"
      << "#X obj 200 10 r " << in << ";\n"
      << "#X obj 200 130 s " << out << ";\n";
    if (route) f << "#X obj 300 130 route vslider;\n#X obj 300 170 s dravel-vslider;\n";
    f << "#X connect 0 0 1 1;\n#X connect 0 1 1 2;\n#X connect 3 0 1 0;\n"
      << "#X connect 1 1 2 0;\n#X connect 1 2 2 1;\n#X connect 1 0 4 0;\n";
    if (route) f << "#X connect 1 0 5 0;\n#X connect 5 0 6 0;\n";
    return static_cast<bool>(f);
}

void append(testsig::Stereo& s, const float* frames, int first_channel) {
    for (int j = 0; j < kBlock; ++j) {
        s.left.push_back(frames[j * kOutputs + first_channel]);
        s.right.push_back(frames[j * kOutputs + first_channel + 1]);
    }
}

// reference.txt as the reference program reads it: the rate, the length, the
// object's arguments and its messages, in blocks from its first.
bool run_reference(const std::string& dir, int rate, const std::string& args, const std::vector<Timed>& schedule,
                   int first, const testsig::Stereo& in, testsig::Stereo& out) {
    if (std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()) != 0) return false;
    if (!testsig::write_wav(dir + "/in.wav", in, rate)) return false;
    {
        std::ofstream f(dir + "/reference.txt");
        f << "rate " << rate << "\nblocks " << in.size() / kBlock << "\nobject " << args << "\n";
        for (const Timed& m : schedule) {
            f << "at " << m.block - first << ' ' << m.selector;
            for (float a : m.args) f << ' ' << number(a);
            f << '\n';
        }
        if (!f) return false;
    }
    const std::string command = std::string(DRAVEL_REFERENCE) + " '" + DRAVEL_REFERENCE_PLUGIN + "' '" + dir + "'";
    return std::system(command.c_str()) == 0 && testsig::read_wav(dir + "/ref_0.wav", out);
}

}  // namespace

void init_libpd() {
    static std::once_flag once;
    std::call_once(once, [] {
        // before libpd_init: each instance takes the print hook set when it is made
        libpd_set_printhook(on_print);
        libpd_set_messagehook(on_message);
        libpd_set_listhook(on_list);
        libpd_init();
    });
}

int announcements() { return g_announcements.load(); }

Player::Player(const Plan& plan, const std::string& dir) : plan_(plan), dir_(dir) {
    in_ = testsig::music(plan.blocks * kBlock, plan.rate, plan.seed);
    mkdir(dir_.c_str(), 0755);
    console_.name = plan.name;
    t_sink = &console_;
    instance_ = libpd_new_instance();
    libpd_set_instance(instance_);
    libpd_add_to_search_path(DRAVEL_PLUGIN_DIR);
    {
        std::lock_guard<std::mutex> lock(g_audio_settings);
        libpd_init_audio(kInputs, kOutputs, plan.rate);
    }
    libpd_bind("dravel-out");
    libpd_bind("dravel-vslider");
    libpd_bind("second-out");
    libpd_start_message(1);
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");
    if (write_patch(dir_ + "/main.pd", plan.args, "1 2", "dravel-in", "dravel-out", true)) {
        libpd_openfile("main.pd", dir_.c_str());
    }
    if (plan.added.to > plan.added.from) {
        write_patch(dir_ + "/added.pd", plan.added.args, "3 4", "second-in", "second-out", false);
    }
}

Player::~Player() { free_instance(); }

void Player::use() {
    libpd_set_instance(instance_);
    t_sink = &console_;
}

void Player::send(const char* receiver, const Timed& m) {
    if (m.selector == "bang") {
        libpd_bang(receiver);
        return;
    }
    libpd_start_message(static_cast<int>(m.args.size()) + 1);
    for (float a : m.args) libpd_add_float(a);
    libpd_finish_message(receiver, m.selector.c_str());
}

void Player::step() {
    const Added& a = plan_.added;
    if (a.to > a.from && block_ == a.from) added_patch_ = libpd_openfile("added.pd", dir_.c_str());
    if (added_patch_ != nullptr && block_ == a.to) {
        libpd_bang("second-in");  // its reports, just before it goes
        libpd_closefile(added_patch_);
        added_patch_ = nullptr;
    }
    for (const Timed& m : plan_.schedule) {
        if (m.block == block_) send("dravel-in", m);
    }
    for (const Timed& m : a.schedule) {
        if (m.block == block_) send("second-in", m);
    }
    float in[kBlock * kInputs];
    float out[kBlock * kOutputs];
    for (int j = 0; j < kBlock; ++j) {
        in[j * kInputs] = in_.left[block_ * kBlock + j];
        in[j * kInputs + 1] = in_.right[block_ * kBlock + j];
    }
    libpd_process_float(1, in, out);
    append(main_out_, out, 0);
    append(added_out_, out, 2);
    ++block_;
}

void Player::query() {
    send("dravel-in", {0, "bang", {}});
    send("dravel-in", {0, "ratio", {}});
    send("dravel-in", {0, "active", {}});
}

void Player::free_instance() {
    if (instance_ == nullptr) return;
    use();
    libpd_free_instance(instance_);
    instance_ = nullptr;
    added_patch_ = nullptr;
    t_sink = nullptr;
}

std::vector<std::string> Player::messages_to(const std::string& receiver) const {
    std::vector<std::string> found;
    const std::string prefix = receiver + ": ";
    for (const std::string& m : console_.messages) {
        if (m.compare(0, prefix.size(), prefix) == 0) found.push_back(m.substr(prefix.size()));
    }
    return found;
}

bool reference_main(const Player& p, const std::string& dir, testsig::Stereo& out) {
    return run_reference(dir, p.plan().rate, p.plan().args, p.plan().schedule, 0, p.input(), out);
}

bool reference_added(const Player& p, const std::string& dir, testsig::Stereo& out) {
    const Added& a = p.plan().added;
    testsig::Stereo in;
    in.left.assign(p.input().left.begin() + a.from * kBlock, p.input().left.begin() + a.to * kBlock);
    in.right.assign(p.input().right.begin() + a.from * kBlock, p.input().right.begin() + a.to * kBlock);
    return run_reference(dir, p.plan().rate, a.args, a.schedule, a.from, in, out);
}

}  // namespace lpd
