// Linked into a test program: load_plugin hands a macOS bundle to our loader.
#include "loader.h"
#include "test_host.h"

namespace {
const bool g_installed = (th::set_foreign_loader({macho::is_macho, macho::load}), true);
}  // namespace
