// Test helper: a copy of the compiled sample folder whose main user
// dictionary is compiled from a readable lexicon by the data tool, with the
// engine started on it, and the tool's structure check of that dictionary.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ejmtdic.h"
#include "support/scratch.h"
#include "support/testenv.h"

namespace ejt {

// A copy of the sample data whose main user dictionary is compiled from
// `source` (UTF-8 lexicon lines), started with lock mode 0.
struct userdic {
    tmpdir d;
    int rc = -1;
    std::string eud;
    explicit userdic(const std::string &source)
    {
        namespace fs = std::filesystem;
        fs::copy(std::string(EJ_BINARY_DIR) + "/sample", d.path, fs::copy_options::recursive);
        fs::create_directories(d.path / "tmp");
        std::string src = d / "fixture.lex";
        write_file(src, source);
        eud = d / "ejuser.eud";
        fs::remove(eud);
        std::string data = std::string(EJ_SOURCE_DIR) + "/data/";
        std::string cmd = std::string(EJDATA_EXE) + " dic --kind user --lexver 1 --rules " + data +
                          "ichie.rul --lextbl " + data + "ejlextbl.txt --schema " + data +
                          "dictbl.sch -o " + eud + " " + src + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return;
        std::string key = make_key(
            {{"EJPATH", d.str()}, {"EJTMPDIR", d / "tmp"}, {"INIT_LOG_FILE", d / "tmp/init.log"}});
        ejmtdic_enable_morphana();
        rc = ejmtdic_initialize(key.c_str(), 0);
    }
    ~userdic() { ejmtdic_terminate(); }
    userdic(const userdic &) = delete;
    userdic &operator=(const userdic &) = delete;
    // The structure checker's verdict and the dump of the file.
    bool check(std::string *dump = nullptr) const
    {
        std::string out = d / "tmp/dump";
        std::string cmd = std::string(EJDATA_EXE) + " dicdump --check " + eud + " >" + out + " 2>&1";
        bool ok = std::system(cmd.c_str()) == 0;
        if (dump)
            *dump = read_file(out);
        return ok;
    }
    std::string bytes() const { return read_file(eud); }
};

} // namespace ejt
