/* Digests of the C library's mathematics as the engine calls it, over ranges
 * of float inputs, in the default floating-point mode and with flush-to-zero
 * and denormals-are-zero (the mode processing runs in; on ARM the one
 * flush-to-zero bit). Two C libraries give
 * the same bits on a range exactly when (barring a hash collision) its
 * digests agree: run the same binary on each and compare what it prints.
 * Plain C, so that it can be built against an old glibc's own headers and
 * libraries and run on that glibc, where our C++ programs cannot.
 *
 *   libm_digest full [THREADS]     every float input, in 256 ranges per function and mode
 *   libm_digest subset [THREADS]   every input of the ranges the engine reaches most,
 *                                  every 1000th elsewhere
 *   libm_digest sample [THREADS]   the same with every 16th input of those ranges (for
 *                                  a run under emulation, about seven times faster)
 *   libm_digest FUNCTION MODE FIRST LAST [STEP]
 *                                  every STEP-th input from FIRST to LAST (bit
 *                                  patterns, hex), one line per input: its output's bits
 *   libm_digest where              where the functions called lie in libm: glibc
 *                                  picks among builds of them by the processor
 *
 * Output lines: FUNCTION MODE FIRST LAST STEP DIGEST, in a fixed order. */
#define _GNU_SOURCE /* dladdr */
#include <dlfcn.h>
#include <inttypes.h>
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

/* The calls, as the engine makes them: y is the input float. */
static uint64_t call_log10f(float y) {
    float r = log10f(y);
    uint32_t b;
    memcpy(&b, &r, sizeof b);
    return b;
}
static uint64_t call_exp10f(float y) { /* the gain: powf(10, x) */
    float r = powf(10.0f, y);
    uint32_t b;
    memcpy(&b, &r, sizeof b);
    return b;
}
static uint64_t call_expf(float y) { /* the smoothers' and detector's coefficients */
    float r = expf(y);
    uint32_t b;
    memcpy(&b, &r, sizeof b);
    return b;
}
static uint64_t call_pow_cube(float y) { /* the direction bounds: pow(double(kr), 3) */
    double r = pow((double)y, 3.0);
    uint64_t b;
    memcpy(&b, &r, sizeof b);
    return b;
}
static uint64_t call_pow_db(float y) { /* the quiet bound: pow(10, double(t) / 20) */
    double r = pow(10.0, (double)y / 20.0);
    uint64_t b;
    memcpy(&b, &r, sizeof b);
    return b;
}

struct function {
    const char* name;
    uint64_t (*call)(float);
};
static const struct function functions[] = {
    {"log10f", call_log10f}, {"powf10", call_exp10f}, {"expf", call_expf},
    {"pow_cube", call_pow_cube}, {"pow_db", call_pow_db},
};
#define FUNCTION_COUNT 5

#if defined(__x86_64__) || defined(__i386__)
static const char* const mode_names[2] = {"default", "ftz+daz"};
static const unsigned mode_bits[2] = {0, 0x8040u}; /* MXCSR bits 15 (FTZ) and 6 (DAZ) */
static const unsigned mode_mask = 0x8040u;
static unsigned get_mode(void) { return _mm_getcsr(); }
static void put_mode(unsigned m) { _mm_setcsr(m); }
#elif defined(__aarch64__)
static const char* const mode_names[2] = {"default", "ftz"};
static const unsigned mode_bits[2] = {0, 1u << 24}; /* FPCR.FZ */
static const unsigned mode_mask = 1u << 24;
static unsigned get_mode(void) {
    uint64_t fpcr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    return (unsigned)fpcr; /* the upper half is reserved */
}
static void put_mode(unsigned m) {
    const uint64_t fpcr = m;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
}
#elif defined(__arm__)
static const char* const mode_names[2] = {"default", "ftz"};
static const unsigned mode_bits[2] = {0, 1u << 24}; /* FPSCR.FZ */
static const unsigned mode_mask = 1u << 24;
static unsigned get_mode(void) {
    unsigned fpscr;
    __asm__ __volatile__("vmrs %0, fpscr" : "=r"(fpscr));
    return fpscr;
}
static void put_mode(unsigned m) { __asm__ __volatile__("vmsr fpscr, %0" : : "r"(m)); }
#else
#error "libm_digest: no floating-point mode for this processor"
#endif

static float float_of(uint32_t b) {
    float f;
    memcpy(&f, &b, sizeof f);
    return f;
}

/* One line of output: the inputs first, first + step, ... up to last. */
struct job {
    int function, mode;
    uint32_t first, last, step;
    uint64_t digest;
};

/* FNV-1a over the output bits, 8 bytes an output */
static uint64_t digest_range(const struct job* j) {
    const unsigned saved = get_mode();
    put_mode((saved & ~mode_mask) | mode_bits[j->mode]);
    uint64_t h = 0xcbf29ce484222325u;
    uint64_t (*call)(float) = functions[j->function].call;
    for (uint64_t b = j->first; b <= j->last; b += j->step) {
        uint64_t v = call(float_of((uint32_t)b));
        for (int k = 0; k < 8; ++k) {
            h = (h ^ (v & 0xff)) * 0x100000001b3u;
            v >>= 8;
        }
    }
    put_mode(saved);
    return h;
}

static struct job* jobs;
static int job_count, job_capacity, next_job;
static pthread_mutex_t next_lock = PTHREAD_MUTEX_INITIALIZER;

static void add(int function, uint32_t first, uint32_t last, uint32_t step) {
    for (int mode = 0; mode < 2; ++mode) {
        if (job_count == job_capacity) {
            job_capacity = job_capacity ? 2 * job_capacity : 1024;
            jobs = realloc(jobs, sizeof *jobs * (size_t)job_capacity);
            if (!jobs) {
                fprintf(stderr, "libm_digest: out of memory\n");
                exit(2);
            }
        }
        struct job j = {function, mode, first, last, step, 0};
        jobs[job_count++] = j;
    }
}

/* Every step-th input of a range, in pieces of 2^24 patterns so that a
 * difference is placed to within one piece. */
static void add_pieces(int function, uint32_t first, uint32_t last, uint32_t step) {
    for (uint64_t b = first; b <= last; b += 1u << 24) {
        const uint64_t end = b + (1u << 24) - 1 < last ? b + (1u << 24) - 1 : last;
        add(function, (uint32_t)b, (uint32_t)end, step);
    }
}

static void* worker(void* unused) {
    (void)unused;
    for (;;) {
        pthread_mutex_lock(&next_lock);
        const int k = next_job++;
        pthread_mutex_unlock(&next_lock);
        if (k >= job_count) return NULL;
        jobs[k].digest = digest_range(&jobs[k]);
    }
}

static int find_function(const char* name) {
    for (int f = 0; f < FUNCTION_COUNT; ++f) {
        if (strcmp(functions[f].name, name) == 0) return f;
    }
    return -1;
}

static int usage(void) {
    fprintf(stderr,
            "usage: libm_digest full|subset|sample [THREADS] | where\n"
            "       libm_digest FUNCTION default|%s FIRST LAST [STEP]\n",
            mode_names[1]);
    return 2;
}

/* Each function's offset in the library that holds it, as this process
 * resolved it (through glibc's selector, for those it selects among). */
static int where(void) {
    const struct {
        const char* name;
        void* address;
    } called[] = {{"log10f", (void*)log10f}, {"powf", (void*)powf}, {"expf", (void*)expf}, {"pow", (void*)pow}};
    for (size_t k = 0; k < sizeof called / sizeof called[0]; ++k) {
        Dl_info info;
        if (dladdr(called[k].address, &info) == 0) return 2;
        printf("%s +0x%" PRIxPTR "\n", called[k].name, (uintptr_t)called[k].address - (uintptr_t)info.dli_fbase);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "where") == 0) return where();
    if (argc >= 5) { /* every output of one range */
        const int f = find_function(argv[1]);
        const int mode = strcmp(argv[2], mode_names[1]) == 0 ? 1 : strcmp(argv[2], mode_names[0]) == 0 ? 0 : -1;
        const uint32_t first = (uint32_t)strtoul(argv[3], NULL, 16), last = (uint32_t)strtoul(argv[4], NULL, 16);
        const uint32_t step = argc > 5 ? (uint32_t)strtoul(argv[5], NULL, 0) : 1;
        if (f < 0 || mode < 0 || step == 0 || last < first) return usage();
        const unsigned saved = get_mode();
        put_mode((saved & ~mode_mask) | mode_bits[mode]);
        for (uint64_t b = first; b <= last; b += step) {
            const uint64_t v = functions[f].call(float_of((uint32_t)b));
            printf("%08" PRIx64 " %016" PRIx64 "\n", b, v);
        }
        put_mode(saved);
        return 0;
    }
    if (argc < 2) return usage();
    const int full = strcmp(argv[1], "full") == 0;
    const int sample = strcmp(argv[1], "sample") == 0;
    if (!full && !sample && strcmp(argv[1], "subset") != 0) return usage();
    const uint32_t step = sample ? 16 : 1; /* in the engine's ranges */
    const int threads = argc > 2 ? atoi(argv[2]) : 2;
    if (threads < 1 || threads > 256) return usage();

    for (int f = 0; f < FUNCTION_COUNT; ++f) {
        if (full) {
            add_pieces(f, 0, 0xffffffffu, 1);
        } else {
            add(f, 0, 0xffffffffu, 1000);
        }
    }
    if (!full) { /* where the engine's arguments lie most of the time */
        add_pieces(0, 0x3e000000u, 0x3f800000u, step); /* log10f of envelopes from 1/8 to 1 */
        add_pieces(1, 0xbc800000u, 0xc0000000u, step); /* powf(10, x): gains of -0.3 to -40 dB */
        add_pieces(2, 0xb8000000u, 0xbc000000u, step); /* expf(-T / time): about -3e-5 to -0.008 */
        add_pieces(3, 0x3f700000u, 0x3f800000u, step); /* release coefficients from 0.94 to 1 */
        add_pieces(4, 0xc1a00000u, 0xc2700000u, step); /* thresholds from -20 to -60 dB */
    }

    pthread_t ids[256];
    for (int t = 0; t < threads; ++t) {
        if (pthread_create(&ids[t], NULL, worker, NULL) != 0) {
            fprintf(stderr, "libm_digest: cannot start a thread\n");
            return 2;
        }
    }
    for (int t = 0; t < threads; ++t) pthread_join(ids[t], NULL);
    for (int k = 0; k < job_count; ++k) {
        const struct job* j = &jobs[k];
        printf("%s %s %08" PRIx32 " %08" PRIx32 " %" PRIu32 " %016" PRIx64 "\n", functions[j->function].name,
               mode_names[j->mode], j->first, j->last, j->step, j->digest);
    }
    free(jobs);
    return 0;
}
