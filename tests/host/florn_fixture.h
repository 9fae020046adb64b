// Objects of the dravel~ class, with the object code linked into the test and
// the test host standing in for Pd.
#pragma once

#include <gtest/gtest.h>

#include "dravel.h"
#include "fault_alloc.h"
#include "florn.h"
#include "test_host.h"

class FlornTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool done = false;
        if (!done) dravel_tilde_setup();
        done = true;
        // the failing allocator counts and fails only inside the object's own code
        th::set_plugin_call_hook(fault_alloc::arm);
    }
    void SetUp() override { th::clear_console(); }
    void TearDown() override {
        fault_alloc::fail_call(0);
        th::stop_audio();
        for (void* o : made_) th::destroy(o);
    }

    t_florn* make(const std::vector<th::Arg>& args = {}) {
        void* o = th::create("dravel~", args);
        made_.push_back(o);
        return static_cast<t_florn*>(o);
    }
    void destroy(t_florn* x) {
        made_.erase(std::find(made_.begin(), made_.end(), static_cast<void*>(x)));
        th::destroy(x);
    }
    static dravel& engine(t_florn* x) { return *static_cast<dravel*>(x->engine); }

private:
    std::vector<void*> made_;
};
