// The sample's settings dictionary with one byte of a default changed, the
// damage of a settings dictionary that still reads as one: the byte is
// found from the file's own header and records (custom_layout.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "env/custom_layout.h"

namespace ejt {

// `good` with byte `at` of the default of setting `name` xor `mask`; ""
// when the file has no such setting or its default is shorter.
inline std::string damage_default(const std::string &good, const char *name, size_t at, uint8_t mask)
{
    if (good.size() < CDIC_HEADER_SIZE)
        return "";
    const auto *p = reinterpret_cast<const uint8_t *>(good.data());
    const uint32_t nset = rd_le32(p + cdic_sect_cnt(CDIC_SECT_RULEMAP)) & 0xffff;
    const uint32_t rec = rd_le32(p + cdic_sect_off(CDIC_SECT_RECORDS));
    const uint32_t pool = rd_le32(p + cdic_sect_off(CDIC_SECT_POOL));
    for (uint32_t i = 0; i < nset; ++i) {
        const uint8_t *r = p + rec + i * CDIC_RECORD_SIZE;
        if (std::strcmp(good.c_str() + pool + rd_les16(r + CDIC_REC_NAME), name) != 0)
            continue;
        size_t def = pool + static_cast<size_t>(rd_les16(r + CDIC_REC_DEFAULT));
        if (std::strlen(good.c_str() + def) <= at)
            return "";
        std::string bad = good;
        bad[def + at] = static_cast<char>(static_cast<uint8_t>(bad[def + at]) ^ mask);
        return bad;
    }
    return "";
}

// The damage of the sample that once spread into the control file: the
// first "l" of DICT_COMM_OPTIONAL's default "_Null_" (a text every "_Null_"
// default shares) xor 0x8A, so that it reads "_Nu\xE6l_".
inline std::string damaged_null_default(const std::string &good)
{
    return damage_default(good, "DICT_COMM_OPTIONAL", 3, 0x8A);
}

} // namespace ejt
