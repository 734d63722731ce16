// Settings table: loading of the settings dictionary, the control file and
// the defaults file; look-up and change by name; writing back.
#include "env/custom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "env/epoch.h"
#include "env/cpath.h"
#include "env/dsw.h"
#include "plat/plat.h"
#include "plat/plat_file.h"

namespace {

cenvrec rl_custom_table[CENV_MAXROWS];
cenvrec *ctable = nullptr;          // rl_custom_table once loaded
int16_t cnset = 0;                  // number of settings
unsigned char cmodified[CENV_MAXROWS];
const uint8_t *cloaded = nullptr;   // start of section 0 while loaded
std::string cimage;                 // the settings dictionary's bytes
const uint8_t *crulemap = nullptr;
const uint8_t *crecords = nullptr;
const char *cpool = nullptr;
uint32_t cpoolsize = 0;
const uint8_t *cchoices = nullptr;
uint32_t cnchoice = 0;
// Where each row's current value came from, so that a value that names a
// file that cannot be used can be traced to the file that gave it: the
// settings dictionary's default, a line of the control file, or the engine
// (cset_env) -- the defaults file changes defaults only.
enum : unsigned char { CFROM_DIC = 0, CFROM_CTL = 1, CFROM_SET = 2 };
unsigned char cfrom[CENV_MAXROWS];
std::string cdicpath, cctlpath;     // the files loaded
// The defaults file's name; `cdefbad` when the name given could not name a
// file of the search folder (it is then reported as a file not found).
char cdefctl[CDEFCTL_MAX] = "";
bool cdefbad = false;
// The changes of any current value (loads, releases, sets) move the
// settings epoch (EP_SETTINGS, env/epoch.h), so that a reader may keep a
// value it derived until it moves.

constexpr size_t CTL_LINE = 350;    // room for 348 characters, LF, NUL

// Copies at most CENV_VALSZ - 1 bytes of src and a NUL into out.
void copy_value(char *out, const char *src)
{
    size_t n = strnlen(src, CENV_VALSZ - 1);
    std::memcpy(out, src, n);
    out[n] = '\0';
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Row of `name`, or -1 when it is not registered.
int cfind(const char *name)
{
    if (!ctable || !name)
        return -1;
    for (int i = 0; i < cnset; ++i) {
        int d = std::strcmp(ctable[i].name, name);
        if (d < 0)
            continue;
        return d == 0 ? i : -1;
    }
    return -1;
}

// True when a pool text at `off` lies in the pool and ends there; *len its
// length.  The text runs from the offset to the next NUL, wherever the
// offset falls: a text may be the tail of a longer one (a builder that
// shares suffixes stores "All" inside "Merge_All").
bool pool_text(int16_t off, size_t *len)
{
    if (off < 0 || static_cast<uint32_t>(off) >= cpoolsize)
        return false;
    const void *nul = std::memchr(cpool + off, '\0', cpoolsize - static_cast<uint32_t>(off));
    if (!nul)
        return false;
    *len = static_cast<size_t>(static_cast<const char *>(nul) - (cpool + off));
    return true;
}

// True when every byte of the pool text at `off` (`len` bytes) is visible:
// no blank and no control byte, as the source of the file demands.
bool pool_visible(int16_t off, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(cpool[off + i]);
        if (c < 0x21 || c == 0x7f)
            return false;
    }
    return true;
}

// A section of `count` entries of `esize` bytes at `off` must lie in a file of `size`.
bool sect_fits(uint32_t off, uint32_t count, size_t esize, uint32_t size)
{
    return off >= CDIC_HEADER_SIZE && off <= size &&
           static_cast<uint64_t>(count) * esize <= size - off;
}

void cbuild_env(int count, const uint8_t *records, cenvrec *table)
{
    int n = count < 1 ? 0 : count;
    for (int i = 0; i < n; ++i) {
        const uint8_t *r = records + static_cast<size_t>(i) * CDIC_RECORD_SIZE;
        table[i].name = cpool + rd_les16(r + CDIC_REC_NAME);
        table[i].defval = cpool + rd_les16(r + CDIC_REC_DEFAULT);
        copy_value(table[i].value, table[i].defval);
        table[i].defcopy = nullptr;
    }
    table[n].name = "";
    table[n].value[0] = '\0';
    table[n].defval = "";
    table[n].defcopy = nullptr;
}

// Checks the loaded file and points at its sections; false when refused.
bool cdic_check(const uint8_t *p, uint32_t size)
{
    if (size < CDIC_HEADER_SIZE) {
        dtrace("***** custom.dic version error\n");
        return false;
    }
    if (rd_le32(p + CDIC_OFF_BYTEORDER) != CDIC_BYTEORDER) {
        dtrace("***** custom.dic endian error\n");
        return false;
    }
    if (std::memcmp(p + CDIC_OFF_VERSION, CDIC_VERSION, sizeof CDIC_VERSION) != 0 ||
        rd_le32(p + CDIC_OFF_NSECT) != CDIC_NSECT) {
        dtrace("***** custom.dic version error\n");
        return false;
    }
    uint32_t off[CDIC_NSECT], cnt[CDIC_NSECT];
    for (int i = 0; i < static_cast<int>(CDIC_NSECT); ++i) {
        off[i] = rd_le32(p + cdic_sect_off(i));
        cnt[i] = rd_le32(p + cdic_sect_cnt(i));
    }
    int nset = static_cast<int16_t>(cnt[CDIC_SECT_RULEMAP] & 0xffff);
    if (nset < 0)
        nset = 0;
    if (!sect_fits(off[CDIC_SECT_MARK], 0, 0, size) ||
        !sect_fits(off[CDIC_SECT_RULEMAP], cnt[CDIC_SECT_RULEMAP], CDIC_RULEMAP_SIZE, size) ||
        !sect_fits(off[CDIC_SECT_RECORDS], cnt[CDIC_SECT_RECORDS], CDIC_RECORD_SIZE, size) ||
        !sect_fits(off[CDIC_SECT_POOL], cnt[CDIC_SECT_POOL], 1, size) ||
        !sect_fits(off[CDIC_SECT_CHOICES], cnt[CDIC_SECT_CHOICES], CDIC_CHOICE_SIZE, size) ||
        cnt[CDIC_SECT_POOL] > CDIC_POOL_MAX || nset > CENV_MAXSET ||
        cnt[CDIC_SECT_RECORDS] < static_cast<uint32_t>(nset)) {
        dtrace("***** custom.dic section error\n");
        return false;
    }
    cpool = reinterpret_cast<const char *>(p + off[CDIC_SECT_POOL]);
    cpoolsize = cnt[CDIC_SECT_POOL];
    const uint8_t *ch = p + off[CDIC_SECT_CHOICES];
    for (uint32_t i = 0; i < cnt[CDIC_SECT_CHOICES]; ++i) {
        size_t len;
        if (!pool_text(rd_les16(ch + i * CDIC_CHOICE_SIZE), &len) || len == 0 || len >= CENV_VALSZ) {
            dtrace("***** custom.dic choice error\n");
            return false;
        }
    }
    const uint8_t *rec = p + off[CDIC_SECT_RECORDS];
    const char *prev = nullptr;
    for (int i = 0; i < nset; ++i) {
        const uint8_t *r = rec + static_cast<size_t>(i) * CDIC_RECORD_SIZE;
        size_t nlen, dlen;
        int16_t noff = rd_les16(r + CDIC_REC_NAME), doff = rd_les16(r + CDIC_REC_DEFAULT);
        int first = rd_les16(r + CDIC_REC_CHOICE1), nch = rd_les16(r + CDIC_REC_NCHOICE);
        if (!pool_text(noff, &nlen) || nlen == 0 || nlen > CENV_NAMEMAX || !pool_visible(noff, nlen) ||
            !pool_text(doff, &dlen) || dlen == 0 || dlen >= CENV_VALSZ || !pool_visible(doff, dlen) ||
            first < 0 || nch < 0 || static_cast<uint32_t>(first) + static_cast<uint32_t>(nch) > cnt[CDIC_SECT_CHOICES]) {
            dtrace("***** custom.dic record error\n");
            return false;
        }
        const char *name = cpool + noff;
        if (prev && std::strcmp(prev, name) >= 0) {
            dtrace("***** custom.dic record order error\n");
            return false;
        }
        prev = name;
        if (!cdic_oneof(cpool + doff, cpool, ch, first, nch)) {
            dtrace("***** custom.dic default of %s is none of its choices\n", name);
            return false;
        }
    }
    cloaded = p + off[CDIC_SECT_MARK];
    cnset = static_cast<int16_t>(nset);
    crulemap = p + off[CDIC_SECT_RULEMAP];
    crecords = rec;
    cchoices = ch;
    cnchoice = cnt[CDIC_SECT_CHOICES];
    return true;
}

// Reads one blank-separated word of at most `max` bytes.  Returns false at
// the end of the file or on a read error (plat_ferror tells which);
// *toolong when the word was longer (it is consumed).
bool read_word(FILE *fp, std::string *w, size_t max, bool *toolong)
{
    w->clear();
    *toolong = false;
    int c;
    while ((c = plat_getc(fp)) != EOF && (is_blank(c) || c == '\n')) {
    }
    if (c == EOF)
        return false;
    do {
        if (w->size() < max)
            w->push_back(static_cast<char>(c));
        else
            *toolong = true;
    } while ((c = plat_getc(fp)) != EOF && !is_blank(c) && c != '\n');
    return !plat_ferror(fp);
}

void capply_line(char *line)
{
    char *nl = std::strchr(line, '\n');
    if (nl)
        *nl = '\0';
    char *p = line;
    while (is_blank(static_cast<unsigned char>(*p)))
        ++p;
    if (!*p)
        return;
    char *name = p;
    while (*p && !is_blank(static_cast<unsigned char>(*p)))
        ++p;
    size_t nlen = static_cast<size_t>(p - name);
    if (*p)
        *p++ = '\0';
    while (is_blank(static_cast<unsigned char>(*p)))
        ++p;
    char *value = p;
    while (*p && !is_blank(static_cast<unsigned char>(*p)))
        ++p;
    size_t vlen = static_cast<size_t>(p - value);
    *p = '\0';
    if (nlen > CENV_NAMEMAX) {
        dtrace("var name too long. (%s)\n", name);
        return;
    }
    if (vlen == 0) {
        dtrace("No value found for (%s). \n", name);
        return;
    }
    if (vlen >= CENV_VALSZ) {
        dtrace("value too long. (%s)\n", name);
        return;
    }
    int row = cfind(name);
    if (row < 0) {
        dtrace("environment name %s is not registered.\n", name);
        return;
    }
    std::memcpy(ctable[row].value, value, vlen + 1);
    cfrom[row] = CFROM_CTL;
    ep_move(EP_SETTINGS);
}

int cget_any(const char *name, char *out, bool def)
{
    int row = cfind(name);
    if (row < 0) {
        out[0] = '\0';
        dtrace("environment name %s is not registered\n", name ? name : "(null)");
        return 0;
    }
    const char *src = def ? ctable[row].defval : ctable[row].value;
    copy_value(out, src);
    return 1;
}

} // namespace

int cload_table(const char *path)
{
    if (cload_dic() != 0)
        return -1;
    if (!path) {
        dtrace("File Open Error table_file_name == NULL\n");
        return -1;
    }
    FILE *fp = plat_fopen(path, "r");
    if (!fp) {
        dtrace("File Open Error on %s\n", path);
        return -1;
    }
    cctlpath = path;
    char line[CTL_LINE];
    for (;;) {
        size_t n = 0;
        int c = EOF;
        bool nl = false;
        while (n < CTL_LINE - 1 && (c = plat_getc(fp)) != EOF) {
            line[n++] = static_cast<char>(c);
            if (c == '\n') {
                nl = true;
                break;
            }
        }
        if (n == 0)
            break;
        line[n] = '\0';
        if (!nl) {
            dtrace("Line too long. (%s)\n", line);
            while (c != EOF && c != '\n')
                c = plat_getc(fp);
            continue;
        }
        if (line[0] == '/' && line[1] == '*')
            continue;
        capply_line(line);
    }
    bool bad = plat_ferror(fp);
    plat_fclose(fp);
    if (bad) {
        // A file read in part is not used at all.
        dtrace("File Read Error on %s\n", path);
        for (int i = 0; i < cnset; ++i)
            copy_value(rl_custom_table[i].value, rl_custom_table[i].defval);
        std::memset(cfrom, CFROM_DIC, sizeof cfrom);
        ep_move(EP_SETTINGS);
        return -1;
    }
    return 0;
}

int cload_dic()
{
    cfree_env();
    static const char *const names[] = {"ejcustom.dic", "jecustom.dic", "cjcustom.dic"};
    const char *name = names[sysmode <= 2 ? sysmode : 0];
    char path[4096];
    if (!cfindfile(name, path)) {
        dtrace("File Open Error on %s\n", path[0] ? path : name);
        return -1;
    }
    return cload_env(path);
}

int cload_env(const char *path)
{
    cfree_env();
    if (!path)
        return -1;
    if (!plat_read_file(path, &cimage, CDIC_FILE_MAX)) {
        clogfail(path);
        return -1;
    }
    if (!cdic_check(reinterpret_cast<const uint8_t *>(cimage.data()), static_cast<uint32_t>(cimage.size()))) {
        dtrace("settings dictionary damaged: %s\n", path);
        clogfail(path);
        cimage = std::string();
        cpool = nullptr;
        cpoolsize = 0;
        return -1;
    }
    cbuild_env(cnset, crecords, rl_custom_table);
    ep_move(EP_SETTINGS);
    std::memset(cmodified, 0, sizeof cmodified);
    std::memset(cfrom, CFROM_DIC, sizeof cfrom);
    cdicpath = path;
    ctable = rl_custom_table;
    return cload_defctl();
}

int cset_defctl(const char *name)
{
    cdefctl[0] = '\0';
    cdefbad = false;
    if (!name || !*name)
        return 0;
    size_t n = ::strnlen(name, CDEFCTL_MAX);
    cdefbad = n + sizeof ".defctl" > CDEFCTL_MAX || !cbasename_ok(name);
    if (cdefbad)
        n = std::min(n, CDEFCTL_MAX - sizeof ".defctl");
    std::memcpy(cdefctl, name, n);
    std::memcpy(cdefctl + n, ".defctl", sizeof ".defctl");
    return 0;
}

int cload_defctl()
{
    if (!cdefctl[0] || !ctable)
        return 0;
    if (cdefbad) {
        dtrace("defaults file name refused: %s\n", cdefctl);
        clogfail(cdefctl);
        return 0;
    }
    FILE *fp = copenfile(cdefctl);
    if (!fp)
        return 0;
    ep_move(EP_SETTINGS);
    int result = 0;
    std::string name, value;
    bool nlong, vlong;
    while (read_word(fp, &name, CENV_NAMEMAX, &nlong)) {
        if (!read_word(fp, &value, CENV_VALSZ - 1, &vlong))
            break;   // a last name without a value
        if (nlong || vlong) {
            dtrace("defaults entry too long. (%s)\n", name.c_str());
            continue;
        }
        int row = cfind(name.c_str());
        if (row < 0) {
            dtrace("environment name %s is not registered.\n", name.c_str());
            continue;
        }
        char *copy = static_cast<char *>(plat_malloc(value.size() + 4));
        if (!copy) {
            dtrace("Out of memory\n");
            result = -1;
            break;
        }
        std::memcpy(copy, value.c_str(), value.size() + 1);
        plat_free(ctable[row].defcopy);
        ctable[row].defcopy = copy;
        ctable[row].defval = copy;
    }
    if (plat_ferror(fp)) {
        dtrace("File Read Error on %s\n", cdefctl);
        clogfail(cdefctl);
        result = -1;
    }
    plat_fclose(fp);
    return result;
}

int cfree_env()
{
    for (auto &r : rl_custom_table) {
        plat_free(r.defcopy);
        r = cenvrec{};
    }
    cimage = std::string();
    cdicpath.clear();
    cctlpath.clear();
    ctable = nullptr;
    ep_move(EP_SETTINGS);
    cnset = 0;
    cloaded = nullptr;
    crulemap = crecords = cchoices = nullptr;
    cpool = nullptr;
    cpoolsize = 0;
    cnchoice = 0;
    return 0;
}

int cget_env(const char *name, char *out) { return cget_any(name, out, false); }
int cget_envdef(const char *name, char *out) { return cget_any(name, out, true); }

const char *cenv_value(const char *name)
{
    int row = cfind(name);
    return row < 0 ? nullptr : ctable[row].value;
}

int cset_env(const char *name, const char *value)
{
    if (!ctable) {
        dtrace("rl_custom_table == NULL\n");
        dtrace("environment name %s is not registered\n", name ? name : "(null)");
        return 0;
    }
    if (!name || !*name) {
        dtrace("cset_env: name not specified\n");
        return 0;
    }
    int row = cfind(name);
    if (row < 0) {
        dtrace("environment name %s is not registered\n", name);
        return 0;
    }
    size_t n = value ? std::strlen(value) : CENV_VALSZ;
    if (n >= CENV_VALSZ) {
        dtrace("value too long. (%s)\n", name);
        return 0;
    }
    std::memcpy(ctable[row].value, value, n + 1);
    cmodified[row] = 1;
    cfrom[row] = CFROM_SET;
    ep_move(EP_SETTINGS);
    return 1;
}

const char *cenv_source(const char *name)
{
    int row = cfind(name);
    if (row < 0 || cfrom[row] == CFROM_SET)
        return nullptr;
    const std::string &p = cfrom[row] == CFROM_CTL ? cctlpath : cdicpath;
    return p.empty() ? nullptr : p.c_str();
}

int cenv_logsource(const char *name, const char *what)
{
    const char *src = cenv_source(name);
    if (!src)
        return 1;
    std::string why = std::string(name) + " " + cenv_value(name) +
                      (cfrom[cfind(name)] == CFROM_DIC ? " is the default here; " : " is set here; ") + what;
    return clogfail_why(src, why.c_str());
}

int cenv_cmp(const char *name, const char *text)
{
    int row = cfind(name);
    return (row >= 0 && text && std::strcmp(ctable[row].value, text) == 0) ? 0 : 1;
}

const char *cenv_name(int n)
{
    if (!cchoices || n < 0 || static_cast<uint32_t>(n) >= cnchoice)
        return nullptr;
    return cpool + rd_les16(cchoices + static_cast<size_t>(n) * CDIC_CHOICE_SIZE);
}

int cenv_text(int which, std::string *out)
{
    std::string text;
    for (int i = 0; ctable && ctable[i].name[0]; ++i) {
        const char *v = which ? ctable[i].defval : ctable[i].value;
        size_t len = std::strlen(ctable[i].name) + 1 + std::strlen(v) + 1;
        if (len > 255)
            return 1;
        text += ctable[i].name;
        text += '\t';
        text += v;
        text += '\n';
    }
    *out = std::move(text);
    return 0;
}

int cwrite_text(const char *path, const std::string &text)
{
    if (!path)
        return -1;
    if (plat_write_file_atomic(path, text.data(), text.size()) != 0) {
        dtrace("File Open Error on %s\n", path);
        return -1;
    }
    return 0;
}

int cwrite_env(const char *path, int which)
{
    if (!path)
        return -1;
    std::string text;
    if (cenv_text(which, &text) != 0)
        return 1;
    return cwrite_text(path, text);
}

int csave_env(const char *path) { return cwrite_env(path, 0); }
int csave_envdef(const char *path) { return cwrite_env(path, 1); }

const cenvrec *cenv_table() { return ctable; }
int cenv_count() { return ctable ? cnset : 0; }
unsigned cenv_generation() { return ep_now(EP_SETTINGS); }
int cenv_modified(int i) { return (ctable && i >= 0 && i < cnset) ? cmodified[i] : 0; }
