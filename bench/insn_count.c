/* A qemu-user TCG plug-in that counts the guest instructions a program runs and
 * writes the total to a file when it exits:
 *   qemu-aarch64 -plugin build-bench-arm/libinsn_count.so,out=FILE PROGRAM...
 * With symbols=FILE as well, also the count per function of the program's own
 * symbol table, "COUNT NAME" a line; a block outside it (a shared library, the
 * loader) counts under "-". A block goes to the function of its first
 * instruction.
 * Each translated block adds its length to one counter as it starts. A block
 * left early (a fault, a signal) would still count whole: the programs measured
 * take none in their loops. One counter for every thread: the programs measured
 * have one. Built by bench/arm-counts.sh against the plug-in header of the
 * qemu it runs under. */
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

static uint64_t executed;
static const char* out_path;
static const char* symbols_path;

/* Far more functions than the programs measured run; beyond, one bucket. */
enum { kMaxSymbols = 4096 };
static struct {
    const char* name; /* NULL: outside the program's symbol table */
    uint64_t executed;
} by_symbol[kMaxSymbols];
static int symbols_used;

static uint64_t* symbol_counter(const char* name) {
    for (int i = 0; i < symbols_used; ++i) {
        const char* known = by_symbol[i].name;
        if (known == name || (known != NULL && name != NULL && strcmp(known, name) == 0)) return &by_symbol[i].executed;
    }
    if (symbols_used == kMaxSymbols) return &by_symbol[kMaxSymbols - 1].executed;
    by_symbol[symbols_used].name = name;
    return &by_symbol[symbols_used++].executed;
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, n);
    if (symbols_path != NULL && n > 0) {
        /* the name lives as long as qemu's symbol table, the whole run */
        const char* name = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
        qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, symbol_counter(name), n);
    }
}

static void write_count(qemu_plugin_id_t id, void* unused) {
    (void)id;
    (void)unused;
    FILE* f = fopen(out_path, "w");
    if (f == NULL) {
        qemu_plugin_outs("insn_count: cannot write the count\n");
        return;
    }
    fprintf(f, "%" PRIu64 "\n", executed);
    fclose(f);
    if (symbols_path == NULL) return;
    f = fopen(symbols_path, "w");
    if (f == NULL) {
        qemu_plugin_outs("insn_count: cannot write the counts per function\n");
        return;
    }
    for (int i = 0; i < symbols_used; ++i) {
        const char* name = by_symbol[i].name;
        fprintf(f, "%" PRIu64 " %s\n", by_symbol[i].executed, name != NULL && name[0] != '\0' ? name : "-");
    }
    fclose(f);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "out=", 4) == 0) out_path = argv[i] + 4;
        if (strncmp(argv[i], "symbols=", 8) == 0) symbols_path = argv[i] + 8;
    }
    if (out_path == NULL) {
        qemu_plugin_outs("insn_count: needs out=FILE\n");
        return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, write_count, NULL);
    return 0;
}
