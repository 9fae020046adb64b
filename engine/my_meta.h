// MY_Meta collects an engine's metadata, keyed by the address of each key text
// (every text an engine passes is a program constant, so keeping pointers is safe).
#pragma once

#include <map>

#include "dsp.h"

class MY_Meta : public Meta {
public:
    std::map<const char*, const char*> entries;

    void declare(const char* key, const char* value) override;
};
