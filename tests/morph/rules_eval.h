// Test helpers for the ordering rules: compiling a rule source in-process
// with a small lexical table, and running rules on the hand-built lattice
// as the pass runs its common rules.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/custom.h"
#include "morph/ichiod.h"
#include "morph/ichiod_int.h"
#include "morph/lattice.h"
#include "morph/lextbl.h"
#include "morph/rules_build.h"
#include "morph/rules_fixture.h"

namespace ejt {

// Node-test names of the test table: slot 0 tns, 7 sem, 9 istpos, 10 capinf.
inline const char *test_lextbl_source()
{
    return "version -1\nname 0 tns\nname 7 sem\nname 9 istpos\nname 10 capinf\nname 13 frm\n";
}

// Maps the test lexical table (once per process) and the sample settings.
inline void rules_env()
{
    static tmpdir d;
    static bool done = false;
    if (!done) {
        std::vector<uint8_t> img;
        std::string err;
        ASSERT_EQ(lxt_build(test_lextbl_source(), "lx", nullptr, &img, &err), 0) << err;
        write_bytes(d / "ejlextbl.dic", img);
        done = true;
    }
    make_key({{"EJPATH", d.str()}});
    if (!lxloaded()) {
        ASSERT_EQ(lxload(-1), 0);
    }
    if (!cenv_value("META_SKIP")) {
        ASSERT_EQ(cload_env((std::string(EJ_BINARY_DIR) + "/sample/ejcustom.dic").c_str()), 0);
    }
}

inline ichc_names test_names()
{
    ichc_names n;
    n.name[0] = "tns";
    n.name[7] = "sem";
    n.name[9] = "istpos";
    n.name[10] = "capinf";
    n.name[13] = "frm";
    return n;
}

// Compiles a rule source; fails the test on an error.
inline ichc_rules compile_rules(const std::string &src)
{
    ichc_rules r;
    std::string err;
    EXPECT_EQ(ichc_compile(src, "rules", test_names(), nullptr, &r, &err), 0) << err;
    return r;
}

// Runs every common rule of the source on every node of the chain, as the
// pass does (no head or capital pre-pass).  The last result per rule and
// node is ignored; returns the number of rule errors (4).
inline int run_common(const std::string &src)
{
    ichc_rules r = compile_rules(src);
    int errors = 0;
    ichiod_begin();
    for (const std::string &p : r.common)
        errors += ichiod_rule(reinterpret_cast<const uint8_t *>(p.data()), uint32_t(p.size()));
    ichiod_end();
    return errors;
}

} // namespace ejt
