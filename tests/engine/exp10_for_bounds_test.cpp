// The double-precision 10^y the Windows engine's bounds use, against glibc's
// pow (within an ulp of the exact value): relative error far below the bounds'
// margins over the whole range of normal results, and the edges.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "exp10_for_bounds.h"

namespace {

constexpr double kMostRelativeError = 1e-13;

TEST(Exp10ForBounds, WithinItsErrorOfPowOverTheNormalRange) {
    double worst = 0, at = 0;
    // irrational steps, so that no grid of the reduction is followed
    for (double y = -307.6; y < 308.25; y += 0.0137 * M_SQRT2) {
        const double want = std::pow(10.0, y);
        const double err = std::fabs(dravel_math::exp10_for_bounds(y) - want) / want;
        if (err > worst) worst = err, at = y;
    }
    EXPECT_LT(worst, kMostRelativeError) << "at y = " << at;
}

struct Edge {
    const char* name;
    double y, want;
};
class Exp10Edges : public ::testing::TestWithParam<Edge> {};

TEST_P(Exp10Edges, AtTheEdges) {
    const Edge& e = GetParam();
    const double got = dravel_math::exp10_for_bounds(e.y);
    if (std::isnan(e.want)) {
        EXPECT_TRUE(std::isnan(got));
    } else if (e.want == 0 || std::isinf(e.want) || e.want == 1) {
        EXPECT_EQ(got, e.want);
    } else {
        EXPECT_LT(std::fabs(got - e.want) / e.want, kMostRelativeError) << got;
    }
}

// expected: powers of ten (10^0 exactly 1), 10^308.25 from glibc's pow, inf above
// DBL_MAX (10^308.2547), 0 below half the least denormal (10^-323.6)
INSTANTIATE_TEST_SUITE_P(
    Edges, Exp10Edges,
    ::testing::Values(Edge{"zero", 0.0, 1.0}, Edge{"minus_zero", -0.0, 1.0}, Edge{"one", 1.0, 10.0},
                      Edge{"minus_one", -1.0, 0.1},
                      Edge{"m38", -38.0, 1e-38}, Edge{"p38", 38.0, 1e38}, Edge{"p308", 308.0, 1e308},
                      Edge{"near_max", 308.25, 1.7782794100389228e308}, Edge{"above_max", 308.26, INFINITY},
                      Edge{"far_above", 1e6, INFINITY}, Edge{"inf", INFINITY, INFINITY},
                      Edge{"below_least", -324.5, 0.0}, Edge{"far_below", -1e6, 0.0}, Edge{"minus_inf", -INFINITY, 0.0},
                      Edge{"nan", NAN, NAN}),
    [](const ::testing::TestParamInfo<Edge>& info) { return std::string(info.param.name); });

}  // namespace
