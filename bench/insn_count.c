/* A qemu-user TCG plug-in that counts the guest instructions a program runs and
 * writes the total to a file when it exits:
 *   qemu-aarch64 -plugin build-bench-arm/libinsn_count.so,out=FILE PROGRAM...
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

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &executed, qemu_plugin_tb_n_insns(tb));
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
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "out=", 4) == 0) out_path = argv[i] + 4;
    }
    if (out_path == NULL) {
        qemu_plugin_outs("insn_count: needs out=FILE\n");
        return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, write_count, NULL);
    return 0;
}
