// The gain message: the gain the output carries, in dB, as the engine's last
// block left it, against the formulas' own gain state at each block's end.
#include <cmath>
#include <cstring>
#include <limits>

#include "default_fp_mode.h"
#include "florn_fixture.h"
#include "fp_mode.h"
#include "reference.h"
#include "signals.h"

namespace {

using th::F;
using th::S;

constexpr int kRate = 48000;  // given at creation, so that the first start keeps the engine as it is
constexpr int kBlock = 64;
const pd_float kNoAnswer = std::numeric_limits<pd_float>::quiet_NaN();

// A host number's bits: an answer must be the float itself, -0 apart from 0.
std::uint64_t bits_of(pd_float v) {
    std::uint64_t u = 0;
    std::memcpy(&u, &v, sizeof v);
    return u;
}
std::uint64_t float_bits(float v) { return bits_of(static_cast<pd_float>(v)); }

std::vector<th::Message> answers_to(t_florn* x, const std::string& selector, const std::vector<th::Arg>& args = {}) {
    th::sent().clear();
    th::send(x, selector, args);
    return th::sent();
}

// The number of the one answer to gain, as the host holds it.
pd_float gain_answer(t_florn* x) {
    const std::vector<th::Message> sent = answers_to(x, "gain");
    EXPECT_EQ(sent.size(), 1u);
    if (sent.size() != 1 || sent[0].args.size() != 1) return kNoAnswer;
    EXPECT_EQ(sent[0].outlet, 0);
    EXPECT_EQ(sent[0].selector, "gain");
    EXPECT_EQ(sent[0].args[0].type, PD_A_FLOAT);
    return sent[0].args[0].f;
}

struct Controls {
    float att, rel, ratio, thresh;
};

// One object and the formulas side by side, block by block, on one signal.
class SideBySide {
public:
    SideBySide(t_florn* x, const Controls& c) : x_(x), c_(c), in_(testsig::music(kRate * 4, kRate)) {
        th::send(x, "att", {F(c.att)});
        th::send(x, "rel", {F(c.rel)});
        th::send(x, "ratio", {F(c.ratio)});
        th::send(x, "thresh", {F(c.thresh)});
    }
    // One block through the object; through the formulas too when the engine
    // runs in it (not while bypassed). poison: that sample of the left input
    // is +inf. Returns the formulas' gain before their end-of-block restart.
    float block(bool engine_runs, int poison = -1) {
        float left[kBlock], right[kBlock];
        for (int j = 0; j < kBlock; ++j) {
            left[j] = j == poison ? std::numeric_limits<float>::infinity() : in_.left[at_ + j];
            right[j] = in_.right[at_ + j];
            th::input(x_, 0)[j] = left[j];
            th::input(x_, 1)[j] = right[j];
        }
        th::run_block();
        float before_restart = ref_.g_db;
        if (engine_runs) {
            set_block_fp_mode();  // the engine's mode in a block
            for (int j = 0; j < kBlock; ++j) {
                float y0, y1;
                ref_.step(c_.att, c_.rel, c_.ratio, c_.thresh, left[j], right[j], y0, y1);
            }
            before_restart = ref_.g_db;
            ref_.end_block();
            set_default_fp_mode();
        }
        at_ += kBlock;
        return before_restart;
    }
    float gain_db() const { return ref_.g_db; }
    // Blocks until the gain is below -3 dB (a loud passage), at most a second's.
    bool reduce() {
        for (int b = 0; b < kRate / kBlock && !(gain_db() < -3.0f); ++b) block(true);
        return gain_db() < -3.0f;
    }

private:
    t_florn* x_;
    Controls c_;
    testsig::Stereo in_;
    Reference ref_{kRate};
    int at_ = 0;
};

struct GainCase {
    const char* name;
    const char* id;  // instance id, or null
    Controls controls;
    int sign;  // of the gain on loud blocks: -1 reducing, +1 expanding (a ratio below 1)
};
void PrintTo(const GainCase& c, std::ostream* os) { *os << c.name; }

class GainAnswer : public FlornTest, public ::testing::WithParamInterface<GainCase> {
protected:
    t_florn* make_case() {
        const GainCase& p = GetParam();
        std::vector<th::Arg> args = {F(kRate)};
        if (p.id != nullptr) args.push_back(S(p.id));
        return make(args);
    }
};

TEST_P(GainAnswer, IsTheFormulasGainAtEveryBlockEnd) {
    const GainCase& p = GetParam();
    t_florn* x = make_case();
    SideBySide run(x, p.controls);
    EXPECT_EQ(bits_of(gain_answer(x)), float_bits(0.0f)) << "before audio";
    th::start_audio({x}, kRate, kBlock);
    EXPECT_EQ(bits_of(gain_answer(x)), float_bits(0.0f)) << "before the first block";
    float furthest = 0;  // the gain furthest from 0, in the case's direction
    for (int b = 0; b < 600; ++b) {
        run.block(true);
        ASSERT_EQ(bits_of(gain_answer(x)), float_bits(run.gain_db())) << "block " << b;
        if (p.sign * run.gain_db() > p.sign * furthest) furthest = run.gain_db();
    }
    EXPECT_GT(p.sign * furthest, 3.0f) << "the signal drives the gain well away from 0";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, GainAnswer,
    ::testing::Values(GainCase{"reducing", nullptr, {5, 150, 4, -20}, -1},
                      GainCase{"reducing_with_id", "left", {5, 150, 4, -20}, -1},
                      GainCase{"expanding_with_id", "left", {20, 300, 0.5f, -30}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

const Controls kReducing = {5, 150, 4, -20};

// Bypassed, the output is dry: 0, while the engine's state stays as it was;
// while either crossfade runs the engine runs too, and the answer is its gain.
TEST_F(FlornTest, GainInBypassIsZeroAndDuringACrossfadeTheEngines) {
    t_florn* x = make({F(kRate)});
    SideBySide run(x, kReducing);
    th::start_audio({x}, kRate, kBlock);
    ASSERT_TRUE(run.reduce()) << "the gain is well below 0 when the bypass starts";
    const int fade = x->fade_blocks;
    ASSERT_GE(fade, 2);

    th::send(x, "active", {F(0)});
    EXPECT_EQ(bits_of(gain_answer(x)), float_bits(run.gain_db())) << "a fade about to start";
    for (int b = 0; b < fade; ++b) {
        run.block(true);
        const bool ended = b == fade - 1;  // the last block of the fade ends dry
        ASSERT_EQ(x->fade_remaining == 0, ended) << "fade-out block " << b;
        ASSERT_EQ(bits_of(gain_answer(x)), ended ? float_bits(0.0f) : float_bits(run.gain_db()))
            << "fade-out block " << b;
    }
    for (int b = 0; b < 20; ++b) {
        run.block(false);
        ASSERT_EQ(bits_of(gain_answer(x)), float_bits(0.0f)) << "bypassed block " << b;
    }
    ASSERT_EQ(engine(x).gain_db, run.gain_db()) << "the engine's state is frozen";
    ASSERT_LT(engine(x).gain_db, -3.0f);

    th::send(x, "active", {F(1)});
    EXPECT_EQ(bits_of(gain_answer(x)), float_bits(run.gain_db())) << "a fade back about to start";
    for (int b = 0; b < fade + 20; ++b) {
        run.block(true);
        ASSERT_EQ(bits_of(gain_answer(x)), float_bits(run.gain_db())) << "block " << b << " after active 1";
    }
}

// A block with an infinite sample leaves a gain state that its end restarts:
// the answer is 0 after it, and the formulas' gain again from the next block.
TEST_F(FlornTest, GainAfterABadSamplesBlockIsZero) {
    t_florn* x = make({F(kRate)});
    SideBySide run(x, kReducing);
    th::start_audio({x}, kRate, kBlock);
    ASSERT_TRUE(run.reduce());
    const float unrestarted = run.block(true, 10);
    ASSERT_FALSE(std::isfinite(unrestarted)) << "the block leaves the gain not finite";
    EXPECT_EQ(bits_of(gain_answer(x)), float_bits(0.0f));
    for (int b = 0; b < 50; ++b) {
        run.block(true);
        ASSERT_EQ(bits_of(gain_answer(x)), float_bits(run.gain_db())) << "block " << b << " after it";
    }
    EXPECT_LT(run.gain_db(), -3.0f) << "the gain is reduced again";
}

// Any argument: no answer and no error line, as active with a bad one.
TEST_F(FlornTest, GainWithAnArgumentIsIgnored) {
    t_florn* x = make({F(kRate)});
    SideBySide run(x, kReducing);
    th::start_audio({x}, kRate, kBlock);
    ASSERT_TRUE(run.reduce());
    ASSERT_LT(gain_answer(x), -3.0) << "a plain gain has something to answer";
    const std::vector<std::vector<th::Arg>> arguments = {{F(3)}, {F(0)}, {S("x")}, {F(1), F(2)}};
    for (const auto& args : arguments) {
        EXPECT_TRUE(answers_to(x, "gain", args).empty()) << args.size() << " argument(s)";
    }
    EXPECT_TRUE(th::errors().empty());
}

TEST_F(FlornTest, GainInAFailedObjectIsIgnored) {
    fault_alloc::fail_call(1);  // the first of creation's allocations
    t_florn* x = make({F(kRate)});
    fault_alloc::fail_call(0);
    ASSERT_EQ(x->engine, nullptr) << "the object is inert";
    th::clear_console();
    EXPECT_TRUE(answers_to(x, "gain").empty());
}

// A control whose last path component is gain takes the selector first: the
// switch's answer comes only where no control counted as handled.
TEST_F(FlornTest, GainNamingAControlIsThatControls) {
    t_florn* x = make();
    float mix_gain = 0.5f;
    PdUI* ui = new PdUI("dravel", nullptr);
    ui->openVerticalBox("mix");
    ui->addHorizontalSlider("gain", &mix_gain, 1, 0, 2, 0.1f);
    ui->closeBox();
    delete x->registry;
    x->registry = ui;

    std::vector<std::string> sent;
    for (const th::Message& m : answers_to(x, "gain")) sent.push_back(m.text());
    EXPECT_EQ(sent, std::vector<std::string>{"/mix/gain 0.5"});
    // the control's bad argument gives its error line; with arguments the
    // answer is not reached either way
    EXPECT_TRUE(answers_to(x, "gain", {F(1), F(2)}).empty());
    EXPECT_EQ(th::errors(), std::vector<std::string>{"[florn] dravel~: bad control argument: gain"});
    x->registry = nullptr;  // back to the object's own before it is freed
    delete ui;
    x->registry = new PdUI("dravel", nullptr);
}

}  // namespace
