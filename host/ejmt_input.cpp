// The host's input (see ejmt_input.h).
#include "host/ejmt_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "progs/common/ejconv.h"

namespace {

// The geta mark in EUC-JP.
constexpr std::string_view GETA_EUC = "\xA2\xAE";

} // namespace

ejmt_reader::~ejmt_reader()
{
    if (fd > 0)
        ::close(fd);
}

// Opens the input; false with the system's reason on standard error.
bool ejmt_reader::open(const std::string &n)
{
    name = n;
    struct stat st;
    if (n != "-" && ::stat(n.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s is a folder, not a text file\n", prog, n.c_str());
        return false;
    }
    fd = n == "-" ? 0 : ::open(n.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", prog, n.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// The next line, with its '\n' when it has one, at most max_line bytes,
// in *l; false at the end of the input or on a read error (then `failed`
// is set and the reason printed).
bool ejmt_reader::next_line(std::string *l)
{
    if (!read_line(l))
        return false;
    line_off = consumed;
    line_no = lineno;
    consumed += l->size();
    lineno += !l->empty() && l->back() == '\n';
    return true;
}

// At the start of the input: a UTF-8 byte-order mark is passed over, and
// the bytes after it are judged as any others; a UTF-16 or UTF-32 text
// (told by its mark) is refused with the command that converts it, and so
// is an input whose first block is not text (not_text).  Until the block
// is whole, a refusal by not_text waits for it: the lines only stop going
// out.  False when the input is refused.
bool ejmt_reader::judge()
{
    if (judged)
        return !failed;
    // Nothing has come since the last look: the answer stands.
    if (head.size() == head_seen && !eof)
        return true;
    head_seen = head.size();
    bool whole = eof || head.size() >= sample;
    std::string_view b(head);
    // A mark that more bytes may yet make another one.
    if (!whole && mark_prefix(b)) {
        lines_out = false;
        return true;
    }
    const char *code = nullptr;
    if (b.substr(0, 3) == "\xEF\xBB\xBF") {
        // Passed over once, the first time it is whole: nothing has gone
        // out before it, as a piece ends only at a line end or NUL byte,
        // which a mark does not hold.
        if (!bom) {
            bom = true;
            at = 3;
            consumed = 3;
        }
        b.remove_prefix(3);
    } else if (b.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
               b.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) {
        code = "UTF-32";
    } else if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF") {
        code = "UTF-16";
    }
    std::string from_code, why;
    if (!code) {
        why = not_text(b, split == SPLIT_NUL, &from_code);
        lines_out = why.empty();
        if (lines_out || !whole) {
            judged = whole;
            return true;
        }
    }
    judged = true;
    failed = true;
    lines_out = false;
    std::string n = name == "-" ? "standard input" : ejconv_escape(name);
    std::string from = name == "-" ? "" : " '" + name + "' > '" + name + ".utf8'";
    if (!code && !from_code.empty())
        std::fprintf(stderr, "%s: %s is %s, not UTF-8; convert it first: iconv -f %s -t UTF-8%s\n", prog, n.c_str(),
                     why.c_str(), from_code.c_str(), from.c_str());
    else if (!code)
        std::fprintf(stderr, "%s: %s is %s; it is not read\n", prog, n.c_str(), why.c_str());
    else
        std::fprintf(stderr,
                     "%s: %s is %s text (it starts with a %s %s byte-order mark), not UTF-8; convert it first: "
                     "iconv -f %s -t UTF-8%s\n",
                     prog, n.c_str(), code, code, b[0] == '\xFF' ? "little-endian" : "big-endian", code, from.c_str());
    return false;
}

std::string ejmt_reader::not_text(std::string_view b, bool nul_ends, std::string *code)
{
    code->clear();
    size_t all = 0, odd = 0, zeros[4] = {}, slots[4] = {};
    for (size_t i = 0; i < b.size(); ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        ++slots[i % 4];
        if (c == 0) {
            ++zeros[i % 4];
            ++all;
        }
        // The controls of text: BEL, BS, TAB, LF, VT, FF, CR and ESC.
        bool text_control = (c >= 0x07 && c <= 0x0D) || c == 0x1B;
        odd += c != 0 && ((c < 0x20 && !text_control) || c == 0x7F);
    }
    std::string counts;
    std::string_view sig = b.substr(0, 4);
    bool zip = sig == "PK\x03\x04" || sig == "PK\x05\x06" || sig == "PK\x07\x08";
    if (nul_ends) {
        // NUL bytes end records: the text is the rest.
        size_t text = b.size() - all;
        if (odd >= 8 && odd * 32 > text)
            counts = std::to_string(odd) + " of the " + std::to_string(text) + " bytes other than NUL of its first " +
                     std::to_string(b.size()) + " are control bytes that text does not hold";
        else if (!zip)
            return "";
    } else {
        // Every other (or every fourth) byte NUL: UTF-16 (UTF-32) text.
        if (all >= 2 && all * 8 > b.size()) {
            auto most = [&](int k) { return zeros[k] * 2 > slots[k]; };
            auto few = [&](int k) { return zeros[k] * 16 <= slots[k]; };
            const char *how = nullptr;
            if (few(0) && most(1) && most(2) && most(3))
                *code = "UTF-32LE", how = "little-endian: three bytes of every four are NUL";
            else if (most(0) && most(1) && most(2) && few(3))
                *code = "UTF-32BE", how = "big-endian: three bytes of every four are NUL";
            else if (few(0) && few(2) && most(1) && most(3))
                *code = "UTF-16LE", how = "little-endian: every other byte is NUL";
            else if (most(0) && most(2) && few(1) && few(3))
                *code = "UTF-16BE", how = "big-endian: every other byte is NUL";
            if (how && !zip)
                return code->substr(0, 6) + " text without a byte-order mark (" + how + ")";
            code->clear();
        }
        if (all >= 2 && all * 8 > b.size())
            counts = std::to_string(all) + " of its first " + std::to_string(b.size()) + " bytes are NUL";
        else if (odd + all >= 8 && (odd + all) * 32 > b.size())
            counts = std::to_string(odd + all) + " of its first " + std::to_string(b.size()) +
                     " bytes are NUL or control bytes that text does not hold";
        else if (!zip)
            return "";
    }
    // A zip archive's members may be stored as they are: text between a
    // few header bytes.  Its signature (of a member, of an empty archive,
    // of a split one) holds two control bytes that no text starts with.
    if (counts.empty())
        counts = "it starts with a zip signature";
    const char *what = "binary data";
    if (b.substr(0, 4) == "\x7F" "ELF")
        what = "an ELF program or library";
    else if (b.substr(0, 2) == "\x1F\x8B")
        what = "gzip-compressed data";
    else if (zip)
        what = "a zip archive";
    return std::string(what) + ", not text (" + counts + ")";
}

// True when `b` is the start of a byte-order mark and shorter than it,
// where the mark cannot yet be told: UTF-16LE's mark begins UTF-32LE's,
// and the NUL bytes that begin UTF-32BE's end a record (SPLIT_NUL).  The
// other marks need no waiting: none of their first bytes ends a piece, so
// none goes out before the mark is whole.
bool ejmt_reader::mark_prefix(std::string_view b)
{
    static const std::string_view marks[] = {std::string_view("\xFF\xFE\0\0", 4),
                                             std::string_view("\0\0\xFE\xFF", 4)};
    for (std::string_view m : marks)
        if (b.size() < m.size() && m.substr(0, b.size()) == b)
            return true;
    return false;
}

bool ejmt_reader::check_start()
{
    while (!judged) {
        if (!judge())
            return false;
        if (!judged && !fill())
            return false;
    }
    return !failed;
}

bool ejmt_reader::fill()
{
    buf.erase(0, at);
    at = 0;
    size_t old = buf.size();
    // Read into a block of its own, so that a pipe that hands over a few
    // bytes at a time costs those bytes, not a block, each time.
    if (!chunk)
        chunk = std::make_unique<char[]>(block);
    ssize_t n;
    do
        n = ::read(fd, chunk.get(), block);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        buf.append(chunk.get(), static_cast<size_t>(n));
    if (n > 0 && head.size() < sample)
        head.append(buf, old, std::min(sample - head.size(), static_cast<size_t>(n)));
    if (n < 0) {
        failed = true;
        std::fprintf(stderr, "%s: %s: %s\n", prog, name.c_str(), std::strerror(errno));
        return false;
    }
    eof = n == 0;
    return true;
}

bool ejmt_reader::read_line(std::string *l)
{
    l->clear();
    for (;;) {
        // The start is looked at as it comes, before any line goes out.
        if (!judge())
            return false;
        if (lines_out) {
            size_t nl = buf.find('\n', at);
            if (split == SPLIT_NUL) {
                size_t z = buf.find('\0', at);
                if (z < nl)
                    nl = z;
            }
            if (nl != std::string::npos && nl - at < max_line) {
                l->assign(buf, at, nl + 1 - at);
                at = nl + 1;
                return true;
            }
            if (buf.size() - at >= max_line) {
                size_t len = cut_point(std::string_view(buf).substr(at, max_line));
                l->assign(buf, at, len);
                at += len;
                return true;
            }
            if (eof) {
                if (at == buf.size())
                    return false;
                l->assign(buf, at, std::string::npos);
                at = buf.size();
                return true;
            }
        }
        if (!fill())
            return false;
    }
}

// Where to cut a piece of a line that is too long: after its last
// sentence end followed by a blank, else after its last blank, else
// before a UTF-8 sequence that the limit would split.
size_t ejmt_reader::cut_point(std::string_view p)
{
    size_t blank = std::string_view::npos;
    for (size_t i = p.size(); i-- > 1;) {
        if (p[i] != ' ' && p[i] != '\t')
            continue;
        if (p[i - 1] == '.' || p[i - 1] == '?' || p[i - 1] == '!')
            return i + 1;
        if (blank == std::string_view::npos)
            blank = i + 1;
    }
    if (blank != std::string_view::npos)
        return blank;
    size_t e = p.size();
    while (e > 1 && (static_cast<unsigned char>(p[e - 1]) & 0xC0) == 0x80)
        --e;
    if (e > 1 && static_cast<unsigned char>(p[e - 1]) >= 0xC0)
        --e;
    return e > 1 ? e : p.size();
}

// The next piece of text in *out; false at the end of the input or on a
// read error.  A piece that ends at a NUL byte (SPLIT_NUL) is handed out
// even when it holds nothing but blanks, without its NUL.
bool ejmt_reader::next(std::string *out)
{
    out->clear();
    where_at = 0;
    where_lines = 0;
    nul_end = false;
    bool content = false;
    std::string l;
    while (next_line(&l)) {
        if (split == SPLIT_NUL && !l.empty() && l.back() == '\0') {
            l.pop_back();
            if (out->empty()) {
                piece_off = line_off;
                piece_no = line_no;
            }
            out->append(l);
            nul_end = true;
            return true;
        }
        bool blank = l.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
        // Blank lines before a paragraph carry nothing for the engine:
        // they are dropped, however many there are.
        if (blank && !content)
            continue;
        if (out->empty()) {
            piece_off = line_off;
            piece_no = line_no;
        }
        out->append(l);
        if ((blank || split == SPLIT_LINES) && l.back() == '\n')
            return true;
        content = true;
        if (out->size() >= hard_limit || (out->size() >= soft_limit && ends_sentence(l)))
            return true;
    }
    return content && !failed;
}

// True when the line's last visible character closes a sentence.
bool ejmt_reader::ends_sentence(std::string_view l)
{
    size_t e = l.find_last_not_of(" \t\r\n\f\v\"')");
    return e != std::string_view::npos && (l[e] == '.' || l[e] == '?' || l[e] == '!');
}

std::string ejmt_reader::where(const std::string &piece, size_t at) const
{
    // The lines are counted on from the last place named in the piece when
    // this one comes after it, so that naming place after place stays
    // linear in the piece.
    if (at < where_at) {
        where_at = 0;
        where_lines = 0;
    }
    for (; where_at < at && where_at < piece.size(); ++where_at)
        where_lines += piece[where_at] == '\n';
    uint64_t line = piece_no + where_lines;
    std::string n = name == "-" ? "standard input" : name;
    return ejconv_escape(n) + ":" + std::to_string(line) + ": byte offset " + std::to_string(piece_off + at) + ": ";
}

void ejmt_reader::blank_nuls(std::string *piece)
{
    for (size_t z = piece->find('\0'); z != std::string::npos; z = piece->find('\0', z + 1)) {
        if (!told_nul) {
            told_nul = true;
            std::fprintf(stderr, "%s: %sa NUL byte; the engine reads it, and every later one, as a blank\n", prog,
                         where(*piece, z).c_str());
        }
        (*piece)[z] = ' ';
    }
}

std::string ejmt_reader::engine_text(const std::string &piece)
{
    std::string euc;
    ejconv_fault bad;
    if (!ejconv_replace(EJCONV_UTF8, EJCONV_EUCJP, piece, &euc, GETA_EUC, ejconv_nearest_ascii, &bad) || told_bad)
        return euc;
    told_bad = true;
    std::string_view at = std::string_view(piece).substr(bad.offset);
    std::string what;
    if (bad.what == EJCONV_INVALID) {
        what = "invalid UTF-8 " + ejconv_escape(at.substr(0, bad.length)) +
               "; the engine reads it, and every later such sequence, as 〓 (a Latin-1 text is converted "
               "first with iconv -f latin1 -t utf-8)";
    } else if (std::string_view near = ejconv_nearest_ascii(at.substr(0, bad.length)); near.data()) {
        what = ejconv_describe(at, bad.length) + " has no EUC-JP form; the engine reads it as '" + std::string(near) +
               "', its nearest form, and every later such character as its nearest form or 〓";
    } else {
        what = ejconv_describe(at, bad.length) +
               " has no EUC-JP form; the engine reads it, and every later such character without a nearest form, "
               "as 〓";
    }
    std::fprintf(stderr, "%s: %s%s\n", prog, where(piece, bad.offset).c_str(), what.c_str());
    return euc;
}
