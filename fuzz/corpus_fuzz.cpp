// libFuzzer target over the corpus files: after a selector byte the input
// replaces one file of a sound database folder (the database NAME.cdb, its
// snapshot NAME.sav, its journal NAME.jnl or the no-learn list
// nolearn.nld), either whole or as edits of the sound file, and the folder
// is opened in create mode (a look-up, a commit, the close) and in use mode
// (the reads and the list's test).  Every outcome but a crash, a hang or a
// sanitizer report is fine.
//
// Selector: bits 0-1 the file (0 .cdb, 1 .sav, 2 .jnl, 3 nolearn.nld);
// bit 2 set: the rest is the whole file; clear: the rest is edits of the
// sound file, each a little-endian u32 offset (taken modulo its size), a
// length byte and that many bytes; bit 3 set (edits only): a leading u32
// cuts the file to that length (modulo its size + 1) first.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "corpus/cdb.h"
#include "corpus/cdb_layout.h"
#include "corpus/nld.h"
#include "plat/plat.h"
#include "plat/plat_testing.h"
#include "support/runkit.h"

namespace {

struct folder {
    std::string dir, cdb, sav, jnl, nld;
    std::string good[4];  // the sound files, by selector
};

std::string slurp(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

void clear_folder(const folder &f)
{
    for (const std::string &p : {f.cdb, f.sav, f.jnl, f.nld, f.sav + ".bad", f.jnl + ".bad"})
        unlink(p.c_str());
}

// A sound folder: a database with a few counts (its snapshot as a commit
// leaves it), a journal of a commit of it, and a list of two words.
folder make_folder()
{
    folder f;
    f.dir = ejt::scratch_name("ejcorpus_fuzz") + "/";
    mkdir(f.dir.c_str(), 0700);
    ejt::remove_at_exit(f.dir);
    f.cdb = f.dir + "t.cdb";
    f.sav = f.dir + "t.sav";
    f.jnl = f.dir + "t.jnl";
    f.nld = f.dir + "nolearn.nld";
    clear_folder(f);
    // The reservation of 64 MB makes the file sparse here, for speed.
    plat_vfs_cur.fallocate = [](int fd, off_t off, off_t len) {
        struct stat sb;
        if (fstat(fd, &sb) != 0)
            return errno;
        return sb.st_size < off + len && ftruncate(fd, off + len) != 0 ? errno : 0;
    };
    if (cdb_init_create(0, "t", f.dir.c_str(), 1) == 0) {
        cdb_commit({{"oil", 2, 2.0}, {"engine", 1, 1.0}, {"engine oil", 1, 1.0}, {"oil==filter", 0, 1.2}}, 2);
        f.good[1] = slurp(f.sav);
        cdb_term(1);
    }
    f.good[0] = slurp(f.cdb);
    // A journal as a commit of one more count would write it.
    std::string &j = f.good[2];
    const std::string &db = f.good[0];
    if (db.size() >= CDB_HDRSIZE + 24) {
        j.assign(CDB_JNL_RECS + CDB_JNL_RECSIZE + 4, '\0');
        auto *p = reinterpret_cast<uint8_t *>(j.data());
        std::memcpy(p, CDB_JNL_MAGIC, sizeof CDB_JNL_MAGIC);
        wr_le32(p + CDB_JNL_USED, static_cast<uint32_t>(db.size()));
        wr_le32(p + CDB_JNL_COUNT, 1);
        std::memcpy(p + CDB_JNL_HDR, db.data(), CDB_HDRSIZE);
        wr_le32(p + CDB_JNL_RECS, CDB_HDRSIZE);
        std::memcpy(p + CDB_JNL_RECS + 4, db.data() + CDB_HDRSIZE + CDB_ENT_CNT, 8);
        wr_le32(p + j.size() - 4, cdb_fnv32(p, j.size() - 4));
    }
    if (nld_init(0, f.dir.c_str())) {
        nld_add("abc");
        nld_add("<tea>");
        nld_close(2);
    }
    f.good[3] = slurp(f.nld);
    clear_folder(f);
    return f;
}

std::string edited_file(const std::string &good, const uint8_t *d, size_t n, bool cut)
{
    std::string s = good;
    if (cut && n >= 4) {
        s.resize(rd_le32(d) % (s.size() + 1));
        d += 4;
        n -= 4;
    }
    while (n >= 5 && !s.empty()) {
        size_t off = rd_le32(d) % s.size();
        size_t len = std::min<size_t>(d[4], n - 5);
        for (size_t i = 0; i < len && off + i < s.size(); ++i)
            s[off + i] = static_cast<char>(d[5 + i]);
        d += 5 + len;
        n -= 5 + len;
    }
    return s;
}

void put_file(const std::string &path, const std::string &content)
{
    ejt::write_bytes(path, content.data(), content.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static folder f = make_folder();
    if (size < 1 || f.good[0].empty())
        return 0;
    const uint8_t sel = data[0];
    const int kind = sel & 3;
    std::string file = (sel & 4) ? std::string(reinterpret_cast<const char *>(data + 1), size - 1)
                                 : edited_file(f.good[kind], data + 1, size - 1, (sel & 8) != 0);
    const std::string *path[4] = {&f.cdb, &f.sav, &f.jnl, &f.nld};
    // The sound database and snapshot, then the file under test over its own.
    put_file(f.cdb, f.good[0]);
    put_file(f.sav, f.good[1]);
    put_file(*path[kind], file);

    if (cdb_init_create(0, "t", f.dir.c_str(), 1) == 0) {
        cdb_find("oil");
        cdb_commit({{"oil", 1, 1.0}, {"pump", 1, 1.0}}, 1);
        cdb_term(1);
    }
    // Use mode reads the database and the list.
    if (cdb_init_create(0, "t", f.dir.c_str(), 0) == 0) {
        cdb_getcnt("oil");
        cdb_getwcnt("engine oil");
        uint32_t c = 0;
        double w = 0;
        cdb_getboth("oil==filter", &c, &w);
        cdb_nsent();
        char name[CDB_NAMELEN] = "t";
        uint32_t serial = 0;
        cdb_chkname(name, &serial);
        std::multimap<uint32_t, std::string> kat;
        cdb_katlist(kat);
        nld_test("abc");
        nld_test("green tea");
        cdb_term(1);
    }
    nld_close(2);
    clear_folder(f);
    return 0;
}
