// Checks every fast function against its counterpart: the system's log10f or
// powf(10, x) computed in the same floating-point mode, and for the correctly
// rounded log10f also MPFR where the build has it. The Windows build's own
// functions (via_double.h) against MPFR where the build has it: the float of
// f((double) x) rounded to the nearest double, the widening and the rounding
// to float done by the processor in the mode. Each variant of the lists in
// engine/vmath/variants.h in each mode (default; flush-to-zero, with
// denormals-are-zero on x86, as processing runs).
//
//   verify_math full [threads]    all 2^32 inputs
//   verify_math subset [threads]  every float of the ranges the engine reaches,
//                                 and every 1000th float (the Windows build's
//                                 functions on every 7th of those)
//   a fourth argument required leaves out the functions this libc's release
//   does not call for (under emulation, a quarter of the time)
//   a third argument windows checks the Windows build's functions alone
//   a third argument no-mpfr leaves MPFR out (for runs on another libc; a
//   cross build for ARM has no MPFR: the correctly rounded log10f is the same
//   code there, proven against MPFR on x86-64)
//
// A function is required to equal the system's only on the libc releases it is
// chosen for (glibc_release.cpp: fdlibm's log10f on 2.31 to 2.40, the correctly
// rounded one from 2.41); the other counts are printed for information. Exit
// status 1 if a required count is not 0.
#include <dlfcn.h>
#if defined(DRAVEL_HAVE_MPFR)
#include <mpfr.h>
#endif
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fp_control.h"
#include "glibc_release.h"
#include "math_fns.h"
#include "scalar.h"
#include "table.h"
#include "variants.h"
#include "vmath.h"
#include "via_double.h"
#if defined(DRAVEL_HAVE_MPFR)
#include "via_reference.h"
#endif

using namespace dravel_vmath;

namespace {

using Array = void (*)(const float*, float*, int);

// One function of one variant, as the table of results prints it.
struct Check {
    std::string function;  // "log10 fdlibm", "exp10 pow", "log10 via double"
    Isa isa;
    Array f;
    bool is_log;  // on the log10 jobs' inputs, else the exp10 jobs'
    Kind kind;    // of the variant (for exp10, of the first one that has it)
    int via;      // the via double function's index (kVia*), or -1
};
bool is_cr(const Check& c) { return c.is_log && c.kind == Kind::correctly_rounded; }

enum Via { kViaLog10, kViaExp10, kViaExp, kViaCount };

// The Windows build's e^x: scalar only.
void exp_via_double_array(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp_via_double(x[i]);
}

// Each log10 of glibc's variants (variants.h), and each powf(10, x) once (the
// kinds share it); then every via double function of that list.
template <int N>
void add_glibc(std::vector<Check>& checks, const Functions (&family)[N]) {
    for (const Functions& v : family) checks.push_back({std::string("log10 ") + name_of(v.kind), v.isa, v.log10, true, v.kind, -1});
    for (const Functions& v : family) {
        bool seen = false;
        for (const Check& c : checks) seen = seen || c.f == v.exp10;
        if (!seen) checks.push_back({"exp10 pow", v.isa, v.exp10, false, v.kind, -1});
    }
}
std::vector<Check> glibc_checks() {
    std::vector<Check> checks;
#if defined(__linux__)
    add_glibc(checks, kGlibcVariants);
#endif
    return checks;
}
std::vector<Check> via_checks() {
    std::vector<Check> checks;
    for (const Functions& v : kViaDoubleVariants)
        checks.push_back({"log10 via dbl", v.isa, v.log10, true, v.kind, kViaLog10});
    for (const Functions& v : kViaDoubleVariants)
        checks.push_back({"exp10 via dbl", v.isa, v.exp10, false, v.kind, kViaExp10});
    checks.push_back({"exp via dbl", Isa::scalar, exp_via_double_array, false, Kind::via_double, kViaExp});
    return checks;
}
const std::vector<Check> kChecks = glibc_checks();
const std::vector<Check> kVia = via_checks();

const char* const kModeNames[2] = {"default", fp_control::kFlushed == fp_control::kFlushToZero ? "ftz" : "ftz+daz"};
constexpr fp_control::Word kModeBits[2] = {0, fp_control::kFlushed};
void set_mode(fp_control::Word bits) { fp_control::write((fp_control::read() & ~fp_control::kFlushed) | bits); }
// the version of log10f the plug-in binds, which the log10 variants reproduce
#if defined(__x86_64__)
constexpr const char* kOldLog10fVersion = "GLIBC_2.2.5";
#elif defined(__aarch64__)
constexpr const char* kOldLog10fVersion = "GLIBC_2.17";
#else
constexpr const char* kOldLog10fVersion = "GLIBC_2.4";
#endif

#if defined(DRAVEL_HAVE_MPFR)
const via_reference::Function kViaReference[kViaCount] = {via_reference::kLog10, via_reference::kExp10,
                                                          via_reference::kExp};
#endif

// A run of inputs: the bit patterns start, start + step, ... (count of them).
struct Job {
    std::uint64_t start, step;
    int count;
};

using ByMode = std::array<std::uint64_t, 2>;
struct Counts {
    std::vector<ByMode> vs_system = std::vector<ByMode>(kChecks.size());  // by check
    std::vector<ByMode> vs_mpfr = std::vector<ByMode>(kChecks.size());
    std::uint64_t mpfr_compared[2] = {};
    std::uint64_t inputs[2] = {};  // log10, exp10
    std::vector<ByMode> via_bad = std::vector<ByMode>(kVia.size());  // by check of kVia
    std::uint64_t via_compared[kViaCount] = {};
    // RN53(f(x)) on a midpoint between floats, and within one double ulp of one
    std::uint64_t via_midpoints[kViaCount] = {}, via_near[kViaCount] = {};
};

#if defined(DRAVEL_HAVE_MPFR)
bool g_mpfr = true;
using Mpfr = mpfr_t;
#else
bool g_mpfr = false;
using Mpfr = int[1];
#endif
bool g_required_only = false;
bool g_via_only = false;  // the Windows build's functions alone

// Whether the release of this libc calls for the function.
bool required(const Check& fn) {
    const Kind chosen = glibc_release_variant(libc_version());
    return chosen != Kind::system && (!fn.is_log || fn.kind == chosen);
}

#if defined(DRAVEL_HAVE_MPFR)
// Every k-th input of a subset (all of them in a full run) through the Windows
// build's functions.
std::uint64_t g_via_stride = 1;

void run_via(const std::vector<float>& all_x, bool is_log, Counts& c, mpfr_t m53) {
    std::vector<float> x;
    for (std::size_t i = 0; i < all_x.size(); ++i) {
        if (bits_of(all_x[i]) % g_via_stride == 0) x.push_back(all_x[i]);
    }
    const int n = static_cast<int>(x.size());
    std::vector<double> d[2];
    std::vector<float> want(n), got(n);
    for (int f = 0; f < kViaCount; ++f) {
        if ((f == kViaLog10) != is_log) continue;
        c.via_compared[f] += n;
        for (int mode = 0; mode < 2; ++mode) {
            set_mode(kModeBits[mode]);
            d[mode].resize(n);
            for (int i = 0; i < n; ++i) {
                // the widened inputs differ between the modes only for denormals
                const bool denormal = (bits_of(x[i]) & 0x7f800000u) == 0 && (bits_of(x[i]) & 0x7fffffffu) != 0;
                d[mode][i] = mode == 1 && !denormal ? d[0][i]
                                                     : via_reference::rn53(kViaReference[f], via_reference::widened_in_mode(x[i]), m53);
            }
            for (int i = 0; i < n; ++i) want[i] = via_reference::result(x[i], d[mode][i]);
            if (mode == 0) {
                for (int i = 0; i < n; ++i) {
                    if (!std::isfinite(d[0][i]) || d[0][i] == 0) continue;
                    const std::uint32_t low = static_cast<std::uint32_t>(bits_of(d[0][i]) & ((1u << 29) - 1));
                    c.via_midpoints[f] += low == (1u << 28);
                    c.via_near[f] += low + 1 - (1u << 28) <= 2;
                }
            }
            for (std::size_t v = 0; v < kVia.size(); ++v) {
                if (kVia[v].via != f || !usable(kVia[v].isa)) continue;
                kVia[v].f(x.data(), got.data(), n);
                std::uint64_t bad = 0;
                for (int i = 0; i < n; ++i) bad += bits_of(got[i]) != bits_of(want[i]);
                c.via_bad[v][mode] += bad;
            }
        }
    }
    set_mode(0);
}
#endif

void run_job(const Job& job, bool is_log, Counts& c, Mpfr m, Mpfr m53) {
    const int n = job.count;
    std::vector<float> x(n), want(n), got(n), mp(n);
    std::vector<char> mp_valid(n);
    for (int i = 0; i < n; ++i) x[i] = float_of(static_cast<std::uint32_t>(job.start + job.step * i));
    c.inputs[is_log ? 0 : 1] += n;
#if defined(DRAVEL_HAVE_MPFR)
    if (is_log && g_mpfr && !g_via_only) {  // MPFR's correctly rounded log10 of every positive finite input
        for (int i = 0; i < n; ++i) {
            const std::uint32_t u = bits_of(x[i]);
            mp_valid[i] = u != 0 && u < 0x7f800000u;
            if (mp_valid[i]) {
                mpfr_set_flt(m, x[i], MPFR_RNDN);
                mpfr_log10(m, m, MPFR_RNDN);
                mp[i] = mpfr_get_flt(m, MPFR_RNDN);
            }
        }
    }
#else
    (void)m;
#endif
#if defined(DRAVEL_HAVE_MPFR)
    if (g_mpfr) run_via(x, is_log, c, m53);
#else
    (void)m53;
#endif
    for (int mode = 0; mode < 2; ++mode) {
        set_mode(kModeBits[mode]);
        if (is_log) {
            log10_system_array(x.data(), want.data(), n);
        } else {
            exp10_system_array(x.data(), want.data(), n);
        }
        bool mpfr_counted = false;  // the inputs compared with MPFR, once a mode
        for (std::size_t f = 0; f < kChecks.size(); ++f) {
            const Check& fn = kChecks[f];
            if (fn.is_log != is_log || (g_required_only && !required(fn)) || g_via_only || !usable(fn.isa)) continue;
            fn.f(x.data(), got.data(), n);
            std::uint64_t bad = 0, bad_mp = 0, compared = 0;
            for (int i = 0; i < n; ++i) {
                bad += bits_of(got[i]) != bits_of(want[i]);
                // with denormals-are-zero a denormal input reads as 0: glibc's
                // wrapper answers -inf, as ours does; MPFR is compared on the rest
                if (g_mpfr && is_cr(fn) && mp_valid[i] && (mode == 0 || bits_of(x[i]) >= 0x00800000u)) {
                    ++compared;
                    bad_mp += bits_of(got[i]) != bits_of(mp[i]);
                }
            }
            c.vs_system[f][mode] += bad;
            if (is_cr(fn)) {
                c.vs_mpfr[f][mode] += bad_mp;
                if (!mpfr_counted) c.mpfr_compared[mode] += compared;
                mpfr_counted = true;
            }
        }
    }
    set_mode(0);
}

void add_range(std::vector<Job>& jobs, std::uint64_t from, std::uint64_t to, std::uint64_t step) {
    constexpr std::uint64_t kJob = 1 << 16;
    for (std::uint64_t s = from; s < to; s += kJob * step) {
        const std::uint64_t left = (to - s + step - 1) / step;
        jobs.push_back({s, step, static_cast<int>(left < kJob ? left : kJob)});
    }
}

// Where in libm a function lies: which of glibc's variants the processor got
// (logf and powf have one with FMA and one without, chosen at load).
unsigned long libm_offset(void* f) {
    Dl_info info;
    if (f == nullptr || dladdr(f, &info) == 0) return 0;
    return static_cast<unsigned long>(static_cast<char*>(f) - static_cast<char*>(info.dli_fbase));
}

// Whether the log10f this program calls (as the plug-in does, math_fns.h) is
// log10f@GLIBC_2.2.5, the one the log10 variants reproduce; prints where each lies.
bool binds_old_log10f() {
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* old = libm ? dlvsym(libm, "log10f", kOldLog10fVersion) : nullptr;
    void* bound = reinterpret_cast<void*>(&::log10f);
    void* newest = libm ? dlsym(libm, "log10f") : nullptr;
    std::printf("libm: logf at +%#lx, powf at +%#lx; log10f called at +%#lx, log10f@%s at +%#lx, "
                "newest log10f at +%#lx\n",
                libm_offset(libm ? dlsym(libm, "logf") : nullptr), libm_offset(libm ? dlsym(libm, "powf") : nullptr),
                libm_offset(bound), kOldLog10fVersion, libm_offset(old), libm_offset(newest));
    return old != nullptr && old == bound;
}

}  // namespace

int main(int argc, char** argv) {
    const bool full = argc > 1 && std::strcmp(argv[1], "full") == 0;
    if (argc < 2 || (!full && std::strcmp(argv[1], "subset") != 0)) {
        std::fprintf(stderr, "usage: verify_math full|subset [threads]\n");
        return 2;
    }
    const int threads = argc > 2 ? std::atoi(argv[2]) : 2;
    if (argc > 3 && std::strcmp(argv[3], "no-mpfr") == 0) g_mpfr = false;
    g_required_only = argc > 4 && std::strcmp(argv[4], "required") == 0;
    g_via_only = argc > 3 && std::strcmp(argv[3], "windows") == 0;
#if defined(DRAVEL_HAVE_MPFR)
    g_via_stride = full ? 1 : 7;  // the subset's MPFR evaluations at 53 bits, a seventh of its inputs
#endif
    // log10 jobs and exp10 jobs, as bit-pattern ranges
    std::vector<Job> log_jobs, exp_jobs;
    if (full) {
        add_range(log_jobs, 0, std::uint64_t{1} << 32, 1);
        exp_jobs = log_jobs;
    } else {
        // envelopes from 1/8 to 1 (-18 to 0 dB on the |l| + |r| scale, where
        // the usual thresholds lie); gains in dB / 20 from -2 to -2^-6 (-40 to
        // -0.3 dB)
        add_range(log_jobs, 0x3e000000u, 0x3f800000u, 1);
        add_range(exp_jobs, 0xbc800000u, 0xc0000000u, 1);
        add_range(log_jobs, 0, std::uint64_t{1} << 32, 1000);
        add_range(exp_jobs, 0, std::uint64_t{1} << 32, 1000);
    }
    std::vector<std::pair<const Job*, bool>> work;
    for (const Job& j : log_jobs) work.push_back({&j, true});
    for (const Job& j : exp_jobs) work.push_back({&j, false});

    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    Counts total;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            Counts mine;
            Mpfr m, m53;
#if defined(DRAVEL_HAVE_MPFR)
            mpfr_init2(m, 24);
            mpfr_init2(m53, 53);
            // double's exponent range: e^x and 10^x of large x overflow at once
            mpfr_set_emin(-1073);
            mpfr_set_emax(1024);
#endif
            for (std::size_t k; (k = next.fetch_add(1)) < work.size();)
                run_job(*work[k].first, work[k].second, mine, m, m53);
#if defined(DRAVEL_HAVE_MPFR)
            mpfr_clear(m);
            mpfr_clear(m53);
#endif
            std::lock_guard<std::mutex> g(lock);
            for (std::size_t f = 0; f < kChecks.size(); ++f)
                for (int mode = 0; mode < 2; ++mode) {
                    total.vs_system[f][mode] += mine.vs_system[f][mode];
                    total.vs_mpfr[f][mode] += mine.vs_mpfr[f][mode];
                }
            for (int mode = 0; mode < 2; ++mode) total.mpfr_compared[mode] += mine.mpfr_compared[mode];
            total.inputs[0] += mine.inputs[0];
            total.inputs[1] += mine.inputs[1];
            for (std::size_t v = 0; v < kVia.size(); ++v)
                for (int mode = 0; mode < 2; ++mode) total.via_bad[v][mode] += mine.via_bad[v][mode];
            for (int f = 0; f < kViaCount; ++f) {
                total.via_compared[f] += mine.via_compared[f];
                total.via_midpoints[f] += mine.via_midpoints[f];
                total.via_near[f] += mine.via_near[f];
            }
        });
    }
    for (std::thread& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const char* libc = libc_version();
    const std::string version = libc ? libc : "?";
    std::printf("verify_math %s: glibc %s, %llu log10 and %llu exp10 inputs, %d threads, %.0f s\n",
                full ? "full" : "subset", version.c_str(), static_cast<unsigned long long>(total.inputs[0]),
                static_cast<unsigned long long>(total.inputs[1]), threads, seconds);
    bool ok = binds_old_log10f();
    if (!ok) std::printf("FAILED: the log10f called is not log10f@%s\n", kOldLog10fVersion);
    std::printf("%-23s %-7s %-8s %14s %s\n", "function", "variant", "mode", "vs system", "vs MPFR");
    for (std::size_t f = 0; f < kChecks.size(); ++f) {
        const Check& fn = kChecks[f];
        const char* isa = name_of(fn.isa);
        // exp10 wherever a variant is chosen; each log10 only on its own releases
        const bool required = ::required(fn);
        for (int mode = 0; mode < 2; ++mode) {
            if ((g_required_only && !required) || g_via_only) {
                std::printf("%-23s %-7s %-8s %14s\n", fn.function.c_str(), isa, kModeNames[mode], "left out");
                continue;
            }
            if (!usable(fn.isa)) {
                std::printf("%-23s %-7s %-8s %14s\n", fn.function.c_str(), isa, kModeNames[mode],
                            "skipped: not on this processor");
                continue;
            }
            const std::uint64_t bad = total.vs_system[f][mode];
            ok = ok && (!required || bad == 0);
            std::printf("%-23s %-7s %-8s %14llu%s", fn.function.c_str(), isa, kModeNames[mode],
                        static_cast<unsigned long long>(bad), required ? "" : " (not this libc's)");
            if (is_cr(fn) && g_mpfr) {
                ok = ok && total.vs_mpfr[f][mode] == 0;
                std::printf(" %llu of %llu", static_cast<unsigned long long>(total.vs_mpfr[f][mode]),
                            static_cast<unsigned long long>(total.mpfr_compared[mode]));
            }
            std::printf("\n");
        }
    }
    if (g_mpfr) {
        std::printf("the Windows build's functions against MPFR, (float) RN53(f(x)):\n");
        std::printf("%-23s %-7s %-8s %14s\n", "function", "variant", "mode", "vs MPFR");
        for (int f = 0; f < kViaCount; ++f) {
            const char* name = "";
            for (std::size_t v = 0; v < kVia.size(); ++v) {
                if (kVia[v].via != f) continue;
                name = kVia[v].function.c_str();
                for (int mode = 0; mode < 2; ++mode) {
                    if (!usable(kVia[v].isa)) {
                        std::printf("%-23s %-7s %-8s %14s\n", name, name_of(kVia[v].isa), kModeNames[mode],
                                    "skipped: not on this processor");
                        continue;
                    }
                    ok = ok && total.via_bad[v][mode] == 0;
                    std::printf("%-23s %-7s %-8s %14llu of %llu\n", name, name_of(kVia[v].isa), kModeNames[mode],
                                static_cast<unsigned long long>(total.via_bad[v][mode]),
                                static_cast<unsigned long long>(total.via_compared[f]));
                }
            }
            std::printf("%-23s RN53(f(x)) on a float midpoint: %llu; within one double ulp of one: %llu\n",
                        name, static_cast<unsigned long long>(total.via_midpoints[f]),
                        static_cast<unsigned long long>(total.via_near[f]));
        }
    }
    std::printf("%s\n", ok ? "all required counts are 0" : "FAILED: a required count is not 0");
    return ok ? 0 : 1;
}
