// The host's list of the registration's part-of-speech codes is the
// engine's registration table, row by row: a part of speech the engine
// gains or renames cannot be missing from the message of a refused add.
#include <gtest/gtest.h>

#include <string>

#include "host/ejmt_edit.h"
#include "progs/common/ejmt_conv.h"
#include "maint/dgenkei.h"

namespace {

TEST(HostPosCodes, EveryRowOfTheRegistrationTableIsListed)
{
    for (const dregpos &r : regpos_ej) {
        std::string name;
        ASSERT_TRUE(ejmt_euc_to_utf8(r.jname, &name)) << r.code;
        bool found = false;
        for (const ejmt_pos_code &c : ejmt_pos_codes)
            found = found || (r.code == std::string(c.code) && name == c.name);
        EXPECT_TRUE(found) << r.code << " " << name << " is not in the host's list";
    }
    for (const ejmt_pos_code &c : ejmt_pos_codes) {
        bool found = false;
        for (const dregpos &r : regpos_ej)
            found = found || r.code == std::string(c.code);
        EXPECT_TRUE(found) << c.code << " is in the host's list but not the engine's";
    }
}

} // namespace
