// Set-up shared by the benchmarks, the fuzz targets and the tests' own
// helpers, without GoogleTest: whole-file reads and writes, scratch names
// private to the process, and configuration keys of the registry stand-in
// with the engine started on them.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ejmtdic.h"

namespace ejt {

// The whole file as bytes; empty when it cannot be read.
inline std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::vector<uint8_t> v;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            v.insert(v.end(), buf, buf + n);
        std::fclose(f);
    }
    return v;
}

// The whole file as text; empty when it cannot be read.
inline std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Writes n bytes as the whole file; false when it cannot.
inline bool write_bytes(const std::string &path, const void *data, size_t n)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = (n == 0 || std::fwrite(data, 1, n, f) == n);
    return std::fclose(f) == 0 && ok;
}

// Writes the configuration values as key `name` under the registry root
// (in both forms the stand-in reads: root/NAME.key and root/NAME/EJ.key)
// and makes root the current user's root for this process.  The key's
// full name, or "" when a file cannot be written.
inline std::string write_key(const std::string &root, const std::string &name,
                             const std::map<std::string, std::string> &values)
{
    std::string lines;
    for (const auto &[k, v] : values)
        lines += k + "=" + v + "\n";
    std::error_code ec;
    std::filesystem::create_directories(root + "/" + name, ec);
    bool ok = true;
    for (const std::string &file : {root + "/" + name + ".key", root + "/" + name + "/EJ.key"}) {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f << lines;
        ok = ok && f.good();
    }
    setenv("EJMT_REG_USER", root.c_str(), 1);
    return ok ? "HKEY_CURRENT_USER\\" + name : "";
}

// Starts the engine, with the morphology, on the key as an EUC-JP caller;
// the start-up's result (0 when it is up).
inline int start_engine(const std::string &key)
{
    ejmtdic_enable_morphana();
    return ejmtdic_initialize(key.c_str(), 0);
}

// The folder scratch copies go in: $TMPDIR when it names one, else /tmp.
inline std::string scratch_root()
{
    const char *t = std::getenv("TMPDIR");
    return t && t[0] == '/' ? std::string(t) : std::string("/tmp");
}

// "ROOT/STEM.PID" and the ending, ROOT being scratch_root(): a scratch name
// no other process uses.
inline std::string scratch_name(const std::string &stem, const std::string &ending = "")
{
    return scratch_root() + "/" + stem + "." + std::to_string(getpid()) + ending;
}

// Removes `path` with everything in it when this process exits (never
// when a child forked from it does); a process ended by a signal or by
// abort removes nothing.
inline void remove_at_exit(const std::string &path)
{
    static std::vector<std::string> paths;
    static const pid_t owner = [] {
        std::atexit([] {
            std::error_code ec;
            if (getpid() == owner)
                for (const std::string &p : paths)
                    std::filesystem::remove_all(p, ec);
        });
        return getpid();
    }();
    paths.push_back(path);
}

// Removes the copies "STEM-PID-*" of sample_copy that a process no longer
// running left behind (one killed, or ended by abort, removes nothing),
// the user's own folders only.
inline void sweep_stale_copies(const std::string &stem)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string head = stem + "-";
    for (fs::directory_iterator it(scratch_root(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, head.size(), head) != 0)
            continue;
        size_t i = head.size(), dash = name.find('-', i);
        if (dash == std::string::npos || dash == i || dash - i > 9 ||
            name.find_first_not_of("0123456789", i) != dash)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(name.substr(i, dash - i)));
        struct stat st;
        if (pid <= 0 || (kill(pid, 0) == 0 || errno != ESRCH) || lstat(it->path().c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            continue;
        std::error_code rm;
        fs::remove_all(it->path(), rm);
    }
}

// Copies the sample folder into a fresh "STEM-PID-XXXXXX" of the scratch
// root with empty "tmp" and "locks" folders in it; the copy's name, or ""
// when it cannot.
inline std::string sample_copy(const std::string &sample, const std::string &stem)
{
    std::string tmpl = scratch_root() + "/" + stem + "-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return "";
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::copy(sample, tmpl, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::create_directories(tmpl + "/tmp", ec);
    if (!ec)
        fs::create_directories(tmpl + "/locks", ec);
    if (ec) {
        fs::remove_all(tmpl, ec);
        return "";
    }
    return tmpl;
}

// Starts the engine on a folder made by sample_copy, through key "ejbench"
// in the folder's own registry root, with the further values; "" or the
// reason it failed.
inline std::string start_copy(const std::string &dir, std::map<std::string, std::string> more = {})
{
    more.insert({{"EJPATH", dir}, {"EJTMPDIR", dir + "/tmp"}, {"EJLOCKDIR", dir + "/locks"}});
    std::string key = write_key(dir + "/reg", "ejbench", more);
    if (key.empty())
        return "cannot write the key under " + dir + "/reg";
    if (start_engine(key) != 0)
        return "start-up error " + std::to_string(ejmtdic_get_last_error());
    return "";
}

// Feeds the text through the analysis export to its end; the number of
// sentences it held.
inline long analyse_through(const std::string &text)
{
    long n = 0;
    for (const char *next = text.c_str();; next = nullptr, ++n) {
        int count = 0;
        marec *recs;
        uint8_t *path;
        char *marked;
        if (ejmtdic_exec_morphana(next, &count, &recs, &path, &marked) != 0 || count == 0)
            return n;
    }
}

// A node of an analysed sentence as the export hands it: its properties
// named in the request as "(name value)" in the request's order, and its
// index in the sentence's records.
struct export_node {
    std::string word, pos, props;
    int position, span;
    int id;
};

// The nodes 1 to count - 1 of a sentence the export analysed, with the
// named properties each holds.
inline std::vector<export_node> export_nodes(const marec *recs, int count,
                                             std::initializer_list<const char *> names)
{
    std::vector<export_node> out;
    for (int i = 1; i < count; ++i) {
        std::string props;
        for (const char *name : names) {
            char val[512];
            if (ejmtdic_pcstring(&recs[i].pclist, name, val) == 0)
                props += std::string("(") + name + " " + val + ")";
        }
        out.push_back({recs[i].word, recs[i].pos, props, recs[i].position, recs[i].span, i});
    }
    return out;
}

// Reads and drops the rest of the text the export is analysing.
inline void drain_analysis()
{
    int count;
    marec *recs;
    uint8_t *path;
    char *marked;
    while (ejmtdic_exec_morphana(nullptr, &count, &recs, &path, &marked) == 0 && count > 0) {
    }
}

// The nodes of the first sentence of TEXT with the named properties; the
// rest of the text is read and dropped.  *RC is the export's result; the
// list is empty when it is not 0.
inline std::vector<export_node> first_sentence(const std::string &text,
                                               std::initializer_list<const char *> names, int *rc)
{
    int count = 0;
    marec *recs;
    uint8_t *path;
    char *marked;
    *rc = ejmtdic_exec_morphana((text + "\n").c_str(), &count, &recs, &path, &marked);
    if (*rc != 0)
        return {};
    std::vector<export_node> out = export_nodes(recs, count, names);
    drain_analysis();
    return out;
}

} // namespace ejt
