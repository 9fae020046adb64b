#include "test_host.h"

#include "host_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

struct ClassInfo {
    std::string name;
    pd_newmethod newmethod;
    pd_method freemethod;
    std::size_t size;
    std::vector<int> creation_signature;
    std::vector<th::MethodInfo> methods;
    pd_method anything = nullptr;
};

struct OutletInfo {
    bool signal;
};

struct ObjectInfo {
    ClassInfo* cls;
    _class* handle;
    int extra_signal_inlets = 0;
    std::vector<std::unique_ptr<char>> inlets;  // handles are their addresses
    std::vector<std::unique_ptr<_outlet*>> outlets;  // handles are their addresses
    std::vector<bool> outlet_is_signal;
    std::vector<pd_sample*> in_buffers, out_buffers;
};

struct Host {
    std::map<std::string, std::unique_ptr<_symbol>> symbols;
    std::map<_class*, std::unique_ptr<ClassInfo>> classes;
    std::map<void*, ObjectInfo> objects;
    std::vector<std::string> posts, errors;
    std::vector<th::Message> sent;
    std::vector<std::vector<pd_word>> chain;
    std::vector<std::unique_ptr<pd_sample[]>> buffers;
    std::vector<std::unique_ptr<_signal>> signals;
};

Host& host() {
    static Host h;
    return h;
}

th_object_header* header_of(void* record) { return static_cast<th_object_header*>(record); }

// What the host's header points at besides the class; the plug-in never follows these.
char box_text, next_box;

ClassInfo* find_class(const std::string& name) {
    for (auto& [handle, info] : host().classes) {
        if (info->name == name) return info.get();
    }
    return nullptr;
}

std::vector<int> read_signature(int first, va_list ap) {
    std::vector<int> sig;
    for (int t = first; t != PD_A_NULL; t = va_arg(ap, int)) sig.push_back(t);
    return sig;
}

std::string format(const char* fmt, va_list ap) {
    char line[4096];
    std::vsnprintf(line, sizeof line, fmt, ap);
    return line;
}

std::vector<_atom> to_atoms(const std::vector<th::Arg>& args) {
    std::vector<_atom> atoms(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        atoms[i].type = args[i].type;
        if (args[i].type == PD_A_SYMBOL || args[i].type == PD_A_DEFSYM) {
            atoms[i].value.s = gensym(args[i].s.c_str());
        } else if (args[i].type == PD_A_FLOAT || args[i].type == PD_A_DEFFLOAT) {
            atoms[i].value.f = args[i].f;
        } else {
            atoms[i].value.p = nullptr;
        }
    }
    return atoms;
}

std::string format_float(pd_float f) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    return text;
}

void (*g_hook)(bool) = nullptr;
bool g_in_plugin = false;

void set_in_plugin(bool on) {
    g_in_plugin = on;
    if (g_hook != nullptr) g_hook(on);
}

// Around a call from the host into the plug-in.
struct PluginCall {
    bool was = g_in_plugin;
    PluginCall() { set_in_plugin(true); }
    ~PluginCall() { set_in_plugin(was); }
};

// At the top of every host function: the host's own work is not the plug-in's.
struct HostCall {
    bool was = g_in_plugin;
    HostCall() { set_in_plugin(false); }
    ~HostCall() { set_in_plugin(was); }
};

}  // namespace

// ---------------------------------------------------------------------------
// The host functions, as the plug-in calls them.

extern "C" {

TH_API _symbol* gensym(const char* text) {
    HostCall in_host;
    auto& slot = host().symbols[text];
    if (!slot) {
        slot = std::make_unique<_symbol>();
        slot->name = host().symbols.find(text)->first.c_str();
    }
    return slot.get();
}

}  // extern "C"

namespace {

constexpr int kOwnFloatBits = 8 * static_cast<int>(sizeof(pd_float));
int g_acts_as_bits = kOwnFloatBits;

// Both registrations end here. A Pd takes only the one of its float size and
// refuses the other, saying so; the host refuses both while it acts as a Pd of
// the other size.
_class* register_class(int object_bits, _symbol* name, pd_newmethod newmethod, pd_method freemethod,
                       std::size_t size, int arg1, va_list ap) {
    if (object_bits != kOwnFloatBits || g_acts_as_bits != kOwnFloatBits) {
        host().errors.push_back("refusing to load " + std::to_string(object_bits) + "bit-float object '" +
                                name->name + "' into " + std::to_string(g_acts_as_bits) + "bit-float Pd");
        return nullptr;
    }
    auto info = std::make_unique<ClassInfo>();
    info->name = name->name;
    info->newmethod = newmethod;
    info->freemethod = freemethod;
    info->size = size;
    info->creation_signature = read_signature(arg1, ap);
    _class* handle = reinterpret_cast<_class*>(info.get());
    host().classes[handle] = std::move(info);
    return handle;
}

}  // namespace

extern "C" {

TH_API _class* class_new(_symbol* name, pd_newmethod newmethod, pd_method freemethod,
                         std::size_t size, int flags, int arg1, ...) {
    HostCall in_host;
    (void)flags;
    va_list ap;
    va_start(ap, arg1);
    _class* c = register_class(32, name, newmethod, freemethod, size, arg1, ap);
    va_end(ap);
    return c;
}

TH_API _class* class_new64(_symbol* name, pd_newmethod newmethod, pd_method freemethod,
                           std::size_t size, int flags, int arg1, ...) {
    HostCall in_host;
    (void)flags;
    va_list ap;
    va_start(ap, arg1);
    _class* c = register_class(64, name, newmethod, freemethod, size, arg1, ap);
    va_end(ap);
    return c;
}

TH_API void class_addmethod(_class* c, pd_method fn, _symbol* sel, int arg1, ...) {
    HostCall in_host;
    va_list ap;
    va_start(ap, arg1);
    host().classes.at(c)->methods.push_back({sel->name, fn, read_signature(arg1, ap)});
    va_end(ap);
}

TH_API void class_addanything(_class* c, pd_method fn) {
    HostCall in_host;
    host().classes.at(c)->anything = fn;
}

TH_API void* pd_new(_class* c) {
    HostCall in_host;
    ClassInfo* cls = host().classes.at(c).get();
    void* record = std::calloc(1, cls->size);
    host().objects[record].cls = cls;
    host().objects[record].handle = c;
    header_of(record)->cls = c;
    return record;
}

TH_API void* inlet_new(void* owner, void* dest, _symbol* s1, _symbol* s2) {
    HostCall in_host;
    (void)dest;
    ObjectInfo& o = host().objects.at(owner);
    if (s1 == gensym("signal") && s2 == gensym("signal")) {
        ++o.extra_signal_inlets;
    }
    o.inlets.push_back(std::make_unique<char>());
    if (o.inlets.size() == 1) header_of(owner)->inlets = o.inlets.back().get();
    return o.inlets.back().get();
}

TH_API _outlet* outlet_new(void* owner, _symbol* s) {
    HostCall in_host;
    ObjectInfo& o = host().objects.at(owner);
    o.outlets.push_back(std::make_unique<_outlet*>());
    o.outlet_is_signal.push_back(s == gensym("signal"));
    if (o.outlets.size() == 1) header_of(owner)->outlets = o.outlets.back().get();
    return reinterpret_cast<_outlet*>(o.outlets.back().get());
}

TH_API void outlet_anything(_outlet* out, _symbol* s, int argc, _atom* argv) {
    HostCall in_host;
    th::Message m;
    m.outlet = -1;
    for (auto& [record, info] : host().objects) {
        for (std::size_t i = 0; i < info.outlets.size(); ++i) {
            if (reinterpret_cast<_outlet*>(info.outlets[i].get()) == out) m.outlet = static_cast<int>(i);
        }
    }
    m.selector = s->name;
    for (int i = 0; i < argc; ++i) {
        th::Arg a{argv[i].type, 0.0f, {}};
        if (a.type == PD_A_SYMBOL) a.s = argv[i].value.s->name;
        if (a.type == PD_A_FLOAT) a.f = argv[i].value.f;
        m.args.push_back(a);
    }
    host().sent.push_back(m);
}

TH_API void dsp_add(pd_perfroutine f, int n, ...) {
    HostCall in_host;
    std::vector<pd_word> words(1 + n);
    words[0] = reinterpret_cast<pd_word>(f);
    va_list ap;
    va_start(ap, n);
    for (int i = 0; i < n; ++i) words[1 + i] = va_arg(ap, pd_word);
    va_end(ap);
    host().chain.push_back(std::move(words));
}

TH_API void post(const char* fmt, ...) {
    HostCall in_host;
    va_list ap;
    va_start(ap, fmt);
    host().posts.push_back(format(fmt, ap));
    va_end(ap);
}

TH_API void pd_error(const void* object, const char* fmt, ...) {
    HostCall in_host;
    (void)object;
    va_list ap;
    va_start(ap, fmt);
    host().errors.push_back(format(fmt, ap));
    va_end(ap);
}

TH_API pd_float atom_getfloat(const _atom* a) {
    return (a->type == PD_A_FLOAT || a->type == PD_A_DEFFLOAT) ? a->value.f : 0;
}

TH_API void nullfn(void) {}

}  // extern "C"

// ---------------------------------------------------------------------------
// What tests call.

namespace th {

std::string Message::text() const {
    std::string t = selector;
    for (const Arg& a : args) t += " " + (a.type == PD_A_SYMBOL ? a.s : format_float(a.f));
    return t;
}

ForeignLoader g_foreign_loader = {nullptr, nullptr};

void set_foreign_loader(ForeignLoader loader) { g_foreign_loader = loader; }

bool load_plugin(const std::string& path, const std::string& setup_name) {
    typedef void (*setup_fn)(void);
    if (g_foreign_loader.accepts != nullptr && g_foreign_loader.accepts(path)) {
        setup_fn setup = reinterpret_cast<setup_fn>(g_foreign_loader.load(path, setup_name));
        if (setup == nullptr) return false;
        PluginCall in_plugin;
        setup();
        return true;
    }
#if defined(_WIN32)
    HMODULE lib = LoadLibraryA(path.c_str());
    if (lib == nullptr) return false;
    setup_fn setup = reinterpret_cast<setup_fn>(
        reinterpret_cast<void*>(GetProcAddress(lib, setup_name.c_str())));
#else
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return false;
    }
    setup_fn setup = reinterpret_cast<setup_fn>(dlsym(lib, setup_name.c_str()));
#endif
    if (setup == nullptr) return false;
    PluginCall in_plugin;
    setup();
    return true;
}

void act_as_float_size(int bits) { g_acts_as_bits = bits; }

void* create(const std::string& class_name, const std::vector<Arg>& args) {
    void* object = construct(class_name, args);
    if (object != nullptr) place(object);
    return object;
}

void* construct(const std::string& class_name, const std::vector<Arg>& args) {
    ClassInfo* cls = find_class(class_name);
    if (cls == nullptr) return nullptr;
    std::vector<_atom> atoms = to_atoms(args);
    typedef void* (*gimme_new)(_symbol*, int, _atom*);
    PluginCall in_plugin;
    return reinterpret_cast<gimme_new>(reinterpret_cast<pd_method>(cls->newmethod))(gensym(class_name.c_str()),
                                                        static_cast<int>(atoms.size()), atoms.data());
}

void place(void* object) {
    const ObjectInfo& o = host().objects.at(object);
    th_object_header* h = header_of(object);
    h->cls = o.handle;
    h->next = &next_box;  // as when another box follows in the patch
    h->text = &box_text;
    h->outlets = o.outlets.empty() ? nullptr : o.outlets.front().get();
    h->inlets = o.inlets.empty() ? nullptr : o.inlets.front().get();
    h->x = 30;
    h->y = 40;
    h->width = 0;
    h->kind = 1;
}

std::size_t host_header_size() { return sizeof(th_object_header); }

void destroy(void* object) {
    ObjectInfo& o = host().objects.at(object);
    {
        PluginCall in_plugin;
        reinterpret_cast<void (*)(void*)>(o.cls->freemethod)(object);
    }
    host().objects.erase(object);
    std::free(object);
}

void send(void* object, const std::string& selector, const std::vector<Arg>& args) {
    ClassInfo* cls = host().objects.at(object).cls;
    std::vector<_atom> atoms = to_atoms(args);
    for (const MethodInfo& m : cls->methods) {
        if (m.selector != selector) continue;
        if (!m.signature.empty() && m.signature[0] == PD_A_CANT) {
            host().errors.push_back("bad arguments for message '" + selector + "'");
            return;
        }
        if (args.empty() && m.signature.empty()) {
            PluginCall in_plugin;
            reinterpret_cast<void (*)(void*)>(m.fn)(object);
            return;
        }
    }
    typedef void (*anything_fn)(void*, _symbol*, int, _atom*);
    if (cls->anything != nullptr) {
        PluginCall in_plugin;
        reinterpret_cast<anything_fn>(cls->anything)(object, gensym(selector.c_str()),
                                                     static_cast<int>(atoms.size()), atoms.data());
    }
}

int signal_inlets(void* object) {
    const ObjectInfo& o = host().objects.at(object);
    bool main_signal = false;
    for (const MethodInfo& m : o.cls->methods) main_signal |= m.selector == "signal";
    return (main_signal ? 1 : 0) + o.extra_signal_inlets;
}

int signal_outlets(void* object) {
    int n = 0;
    for (bool s : host().objects.at(object).outlet_is_signal) n += s;
    return n;
}

int outlets(void* object) { return static_cast<int>(host().objects.at(object).outlets.size()); }

const std::vector<MethodInfo>* methods(const std::string& class_name) {
    ClassInfo* cls = find_class(class_name);
    return cls ? &cls->methods : nullptr;
}

bool has_anything_method(const std::string& class_name) {
    ClassInfo* cls = find_class(class_name);
    return cls && cls->anything != nullptr;
}

std::size_t record_size(const std::string& class_name) {
    ClassInfo* cls = find_class(class_name);
    return cls ? cls->size : 0;
}

int classes_named(const std::string& class_name) {
    int n = 0;
    for (auto& [handle, info] : host().classes) n += info->name == class_name;
    return n;
}

void stop_audio() {
    host().chain.clear();
    host().signals.clear();
    host().buffers.clear();
}

void start_audio(const std::vector<void*>& objects, pd_float rate, int block, Buffers mode) {
    stop_audio();
    Host& h = host();
    auto new_buffer = [&]() {
        h.buffers.push_back(std::make_unique<pd_sample[]>(block > 0 ? block : 1));
        return h.buffers.back().get();
    };
    for (void* object : objects) {
        ObjectInfo& o = h.objects.at(object);
        const int ins = signal_inlets(object), outs = signal_outlets(object);
        o.in_buffers.clear();
        o.out_buffers.clear();
        std::vector<_signal*> records;
        for (int i = 0; i < ins; ++i) o.in_buffers.push_back(new_buffer());
        for (int i = 0; i < outs; ++i) {
            // inputs 1 and 2 are the audio inputs; 0 is the leftmost inlet
            pd_sample* shared = nullptr;
            if (mode == Buffers::Crossed && ins >= 3 && i < 2) shared = o.in_buffers[2 - i];
            if (mode == Buffers::Same && i + 1 < ins) shared = o.in_buffers[1 + i];
            o.out_buffers.push_back(shared ? shared : new_buffer());
        }
        auto add_record = [&](pd_sample* vec) {
            h.signals.push_back(std::make_unique<_signal>());
            h.signals.back()->n = block;
            h.signals.back()->vec = vec;
            h.signals.back()->sr = rate;
            records.push_back(h.signals.back().get());
        };
        for (pd_sample* b : o.in_buffers) add_record(b);
        for (pd_sample* b : o.out_buffers) add_record(b);
        for (const MethodInfo& m : o.cls->methods) {
            if (m.selector == "dsp") {
                PluginCall in_plugin;
                reinterpret_cast<void (*)(void*, _signal**)>(m.fn)(object, records.data());
            }
        }
    }
}

pd_sample* input(void* object, int channel) { return host().objects.at(object).in_buffers.at(1 + channel); }
pd_sample* output(void* object, int channel) { return host().objects.at(object).out_buffers.at(channel); }

void run_block() {
    for (auto& words : host().chain) {
        pd_perfroutine f = reinterpret_cast<pd_perfroutine>(words[0]);
        pd_word* next;
        {
            PluginCall in_plugin;
            next = f(words.data());
        }
        if (next != words.data() + words.size()) {
            std::fprintf(stderr, "test host: perform routine returned a wrong pointer\n");
            std::abort();
        }
    }
}

int chain_length() { return static_cast<int>(host().chain.size()); }

void set_plugin_call_hook(void (*hook)(bool in_plugin)) {
    g_hook = hook;
    set_in_plugin(g_in_plugin);
}

std::vector<std::string>& posts() { return host().posts; }
std::vector<std::string>& errors() { return host().errors; }
std::vector<Message>& sent() { return host().sent; }

void clear_console() {
    host().posts.clear();
    host().errors.clear();
    host().sent.clear();
}

}  // namespace th
