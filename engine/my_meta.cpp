#include "my_meta.h"

// std::less on pointers orders by address; equal texts at two addresses are two keys.
void MY_Meta::declare(const char* key, const char* value) { entries[key] = value; }
