// The few libpd calls the test host makes, declared here from libpd's public
// interface. An instance and an atom stay opaque: the host never looks inside.
#pragma once

extern "C" {

struct libpd_instance;  // one Pd: its own symbols, patches, audio and scheduler
struct libpd_atom;      // one element of a message

typedef void (*libpd_print_hook)(const char* text);  // pieces of console lines, "\n" ends one
typedef void (*libpd_message_hook)(const char* receiver, const char* selector, int argc, libpd_atom* argv);
typedef void (*libpd_list_hook)(const char* receiver, int argc, libpd_atom* argv);

// Once per process, before any instance; it sets up the main instance.
int libpd_init(void);
// A new instance, current on the calling thread from then on.
libpd_instance* libpd_new_instance(void);
// Makes an instance current on the calling thread: every other call acts on it.
void libpd_set_instance(libpd_instance* instance);
// Frees every patch of the instance and the instance; the main instance is then current.
void libpd_free_instance(libpd_instance* instance);

void libpd_add_to_search_path(const char* folder);
int libpd_init_audio(int in_channels, int out_channels, int rate);
void* libpd_openfile(const char* name, const char* folder);
void libpd_closefile(void* patch);
// Interleaved frames; one tick is 64 frames.
int libpd_process_float(int ticks, const float* in, float* out);

int libpd_start_message(int max_length);
void libpd_add_float(float x);
void libpd_add_symbol(const char* s);
int libpd_finish_message(const char* receiver, const char* selector);
int libpd_bang(const char* receiver);
void* libpd_bind(const char* receiver);  // what is sent to the name reaches the hooks

// Process-wide hooks. An instance takes the print hook that is set when it is made.
void libpd_set_printhook(libpd_print_hook hook);
void libpd_set_messagehook(libpd_message_hook hook);
void libpd_set_listhook(libpd_list_hook hook);

int libpd_is_float(libpd_atom* a);
int libpd_is_symbol(libpd_atom* a);
float libpd_get_float(libpd_atom* a);
const char* libpd_get_symbol(libpd_atom* a);
libpd_atom* libpd_next_atom(libpd_atom* a);

}  // extern "C"
