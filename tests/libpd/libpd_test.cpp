// dravel~ in libpd built for several Pd instances in one process: instances
// on one thread taking turns block by block, and instances on threads of their
// own, each creating, playing and freeing objects while the others play. Each
// instance has its own symbols; an object must work in whichever one it lives in.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "player.h"

namespace {

using lpd::Player;
using lpd::Plan;
using lpd::Timed;

struct Scenario {
    const char* name;
    bool threads;  // one thread per instance, else one thread for all, a block of each in turn
    std::vector<Plan> plans;  // in the order the instances are made; the first opened loads the plug-in
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const std::vector<Timed> kMain = {{0, "ratio", {4}},    {0, "thresh", {-20}}, {0, "att", {5}},
                                  {0, "rel", {80}},     {150, "active", {0}}, {190, "active", {1}},
                                  {300, "thresh", {-30}}, {350, "att", {40}}};
const std::vector<Timed> kLeft = {{0, "left/dravel/ratio", {10}}, {0, "thresh", {-35}},
                                  {300, "/left/dravel/att", {30}}, {500, "active", {0}}};

const Plan kA = {"a_44100", 44100, 3, "", kMain, 400, {"second", {{100, "ratio", {8}}, {100, "thresh", {-30}}}, 100, 300}};
const Plan kB = {"b_48000_left", 48000, 5, "left", kLeft, 900,
                 {"second", {{500, "ratio", {8}}, {600, "/second/dravel/thresh", {-40}}}, 500, 800}};
const Plan kC = {"c_96000_right_at_48000", 96000, 7, "right 48000",
                 {{0, "thresh", {-25}}, {0, "ratio", {6}}, {450, "active", {0}}}, 600,
                 {"second 44100", {{100, "att", {20}}}, 100, 350}};

std::string work_dir(const std::string& name) {
    const std::string dir = std::string(DRAVEL_LIBPD_WORK_DIR) + "/" + name;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

// The value each control has after the schedule: the last one sent, else its initial value.
struct Control {
    const char* name;
    const char* range;  // initial, minimum, maximum, step, as the object reports them
    float initial;
};
const Control kControls[] = {{"att", "1 1 10000 1", 1}, {"ratio", "1 1 100 0.1", 1},
                             {"rel", "1 1 10000 1", 1}, {"thresh", "0 -1000 0 0.1", 0}};

float last_value(const std::vector<Timed>& schedule, const std::string& name, float initial) {
    float v = initial;
    for (const Timed& m : schedule) {
        const std::size_t slash = m.selector.rfind('/');
        const std::string last = slash == std::string::npos ? m.selector : m.selector.substr(slash + 1);
        if (last == name && m.args.size() == 1) v = m.args[0];
    }
    return v;
}

std::string number(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    return text;
}

// "/ID/dravel/" for an object with an instance id (its last symbol argument), else "/dravel/".
std::string prefix(const std::string& args) {
    std::string id;
    std::size_t at = 0;
    while (at < args.size()) {
        const std::size_t end = std::min(args.find(' ', at), args.size());
        const std::string word = args.substr(at, end - at);
        char* stop = nullptr;
        std::strtof(word.c_str(), &stop);
        if (!word.empty() && *stop != '\0') id = word;
        at = end + 1;
    }
    return id.empty() ? "/dravel/" : "/" + id + "/dravel/";
}

// The object's answer to a bang: one report per control, its kind word first.
std::vector<std::string> reports(const std::string& args, const std::vector<Timed>& schedule, const char* kind) {
    std::vector<std::string> lines;
    for (const Control& c : kControls) {
        lines.push_back(kind + prefix(args) + c.name + " " + number(last_value(schedule, c.name, c.initial)) + " " +
                        c.range);
    }
    return lines;
}

// Bit for bit what [dac~] makes of the reference: its sum into a zeroed buffer.
void expect_output(const testsig::Stereo& got, const testsig::Stereo& want, int from, int to, const char* what) {
    ASSERT_EQ(want.size(), (to - from) * lpd::kBlock) << what;
    int wrong = 0, first = -1;
    for (int i = 0; i < got.size(); ++i) {
        const bool inside = i >= from * lpd::kBlock && i < to * lpd::kBlock;
        const float wl = inside ? 0.0f + want.left[i - from * lpd::kBlock] : 0.0f;
        const float wr = inside ? 0.0f + want.right[i - from * lpd::kBlock] : 0.0f;
        if (std::memcmp(&got.left[i], &wl, sizeof wl) != 0 || std::memcmp(&got.right[i], &wr, sizeof wr) != 0) {
            if (first < 0) first = i;
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << what << ": first wrong sample " << first;
}

void check(const Player& p, const std::string& dir) {
    SCOPED_TRACE(p.plan().name);
    for (const std::string& line : p.console().lines) {
        EXPECT_NE(line.rfind("error:", 0), 0u) << line;
    }
    testsig::Stereo want;
    ASSERT_TRUE(lpd::reference_main(p, dir + "/ref_main", want));
    expect_output(p.main_output(), want, 0, p.plan().blocks, "main object");
    int compressed = 0;
    for (int i = 0; i < want.size(); ++i) compressed += want.left[i] != p.input().left[i];
    EXPECT_GT(compressed, want.size() / 4);  // the reference did work on this signal

    std::vector<std::string> out = reports(p.plan().args, p.plan().schedule, "vslider ");
    out.push_back(prefix(p.plan().args) + "ratio " + number(last_value(p.plan().schedule, "ratio", 1)));
    out.push_back("active " + number(last_value(p.plan().schedule, "active", 1)));
    EXPECT_EQ(p.messages_to("dravel-out"), out);
    // [route vslider] in the same instance knows the kind word
    EXPECT_EQ(p.messages_to("dravel-vslider"), reports(p.plan().args, p.plan().schedule, ""));

    const lpd::Added& a = p.plan().added;
    ASSERT_TRUE(lpd::reference_added(p, dir + "/ref_added", want));
    expect_output(p.added_output(), want, a.from, a.to, "added object");
    EXPECT_EQ(p.messages_to("second-out"), reports(a.args, a.schedule, "vslider "));
}

class InLibpd : public ::testing::TestWithParam<Scenario> {};

TEST_P(InLibpd, EachInstanceAsTheReferenceWhileOthersComeAndGo) {
    const Scenario& s = GetParam();
    lpd::init_libpd();
    const int announced_before = lpd::announcements();
    const std::string dir = work_dir(s.name);
    std::vector<std::unique_ptr<Player>> players(s.plans.size());
    if (!s.threads) {
        for (std::size_t k = 0; k < players.size(); ++k) {
            players[k] = std::make_unique<Player>(s.plans[k], dir + "/" + s.plans[k].name);
        }
        // a block of each in turn; one that has played its blocks is freed while the others go on
        for (bool any = true; any;) {
            any = false;
            for (auto& p : players) {
                if (!p->playing()) continue;
                p->use();
                p->step();
                if (!p->playing()) {
                    p->query();
                    p->free_instance();
                }
                any = true;
            }
        }
    } else {
        // The longest waits, a block after the others' ends, until they are freed:
        // so it plays on while the others' instances go, whatever the threads' pace.
        int longest = 0, hold = 0;
        for (std::size_t k = 0; k < s.plans.size(); ++k) {
            if (s.plans[k].blocks > s.plans[longest].blocks) longest = static_cast<int>(k);
        }
        for (std::size_t k = 0; k < s.plans.size(); ++k) {
            if (static_cast<int>(k) != longest) hold = std::max(hold, s.plans[k].blocks + 1);
        }
        ASSERT_LT(hold, s.plans[longest].blocks);
        std::atomic<int> freed{0};
        const int others = static_cast<int>(s.plans.size()) - 1;
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < s.plans.size(); ++k) {
            threads.emplace_back([&, k] {
                players[k] = std::make_unique<Player>(s.plans[k], dir + "/" + s.plans[k].name);
                Player& p = *players[k];
                for (int b = 0; p.playing(); ++b) {
                    if (static_cast<int>(k) == longest && b == hold) {
                        while (freed.load() < others) std::this_thread::yield();
                    }
                    p.step();
                }
                p.query();
                p.free_instance();
                ++freed;
            });
        }
        for (std::thread& t : threads) t.join();
    }
    // loaded once in the process, by whichever instance first made an object
    EXPECT_EQ(lpd::announcements(), 1);
    if (announced_before == 0) {
        int consoles = 0;
        for (auto& p : players) {
            for (const std::string& line : p->console().lines) consoles += line == "[florn] dravel~: 2 inputs, 2 outputs";
        }
        EXPECT_EQ(consoles, 1);
    }
    for (std::size_t k = 0; k < players.size(); ++k) check(*players[k], dir + "/" + s.plans[k].name);
}

INSTANTIATE_TEST_SUITE_P(
    Instances, InLibpd,
    ::testing::Values(Scenario{"one_thread_the_loader_freed_first", false, {kA, kB}},
                      Scenario{"one_thread_three_instances", false, {kC, kA, kB}},
                      Scenario{"two_threads", true, {kB, kC}},
                      Scenario{"two_threads_the_shorter_with_its_own_object", true, {kA, kB}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Our own: Debian's libpd.so also defines a main (Pd's, from s_entry.c), which
// the linker would otherwise take.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
