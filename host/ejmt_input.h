// The host's input: a reader that hands the text out a paragraph at a time,
// and the conversion of each piece into the text the engine reads, with
// the warnings for what it could not take as it is.  Shared by the analysis
// and `ejmt learn`.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Paragraph reader over the input: hands out the text a paragraph at a time
// (up to and including the blank line that ends it), or, for a very long
// paragraph, a chunk ending at a line that closes a sentence.  Lines are
// read in bounded pieces too: a line longer than max_line is cut after its
// last sentence end (else its last blank) within the limit, the rest read
// as the next line.  So memory stays bounded by the chunk and line limits
// however long the input, with or without line breaks.  The input is read
// with read(2), so that text written to a pipe is handed on as soon as its
// paragraph ends.  With SPLIT_LINES every line is a paragraph; with
// SPLIT_NUL a NUL byte ends one too (`nul_end` then says so, for the
// caller to echo it after the paragraph's output).
enum { SPLIT_PARA, SPLIT_LINES, SPLIT_NUL };

struct ejmt_reader {
    const char *prog = "ejmt";   // the program's name in its messages
    int split = SPLIT_PARA;
    // When set and *stop becomes nonzero (a signal handler's flag), a read
    // that the signal interrupts ends the input.
    volatile sig_atomic_t *stop = nullptr;
    bool nul_end = false;     // the last piece handed out ended at a NUL byte
    int fd = -1;
    std::string name;
    std::unique_ptr<char[]> chunk;   // what one read takes in, `block` bytes
    std::string buf;     // bytes read, not yet handed out, from `at`
    size_t at = 0;
    bool eof = false;
    bool failed = false;
    uint64_t consumed = 0;    // input bytes handed out or dropped
    uint64_t lineno = 1;      // line of the next byte of the input
    uint64_t line_off = 0, line_no = 1;    // where the last line handed out starts
    uint64_t piece_off = 0, piece_no = 1;  // where the last piece starts

    static constexpr size_t soft_limit = 256 * 1024;   // cut at a sentence end
    static constexpr size_t hard_limit = 1024 * 1024;  // cut at a line end
    static constexpr size_t max_line = 256 * 1024;     // cut a line longer than this
    static constexpr size_t block = 64 * 1024;

    ~ejmt_reader();

    // Opens the input; false with the system's reason on standard error.
    bool open(const std::string &n);

    // The next line, with its '\n' when it has one, at most max_line bytes,
    // in *l; false at the end of the input or on a read error (then `failed`
    // is set and the reason printed).
    bool next_line(std::string *l);

    bool read_line(std::string *l);

    // The start of the input, judged on its first block (`head`): the same
    // bytes get the same verdict however the input hands them over.  Until
    // the block is whole (or the input ends), what has arrived is looked at
    // as each piece comes: a byte-order mark is told (or passed over) as
    // soon as it is whole, and the lines go out while what has arrived is
    // text, so that a terminal is answered per line; where what has arrived
    // is not text, the lines wait for the whole block, which is refused
    // with the reason when it is not text either.
    std::string head;        // the input's first bytes, at most `sample`
    bool judged = false;     // the verdict on the start is final
    size_t head_seen = std::string::npos;   // the size of `head` last judged
    bool lines_out = false;  // lines may go out: the start is text so far
    bool bom = false;        // a UTF-8 byte-order mark began the input, and was passed over
    // Looks at the start as it stands (see `head`): false, after the reason
    // on standard error, when the input is refused.
    bool judge();
    static bool mark_prefix(std::string_view b);
    // Reads one more block onto the bytes not yet handed out; false after
    // the system's reason on a read error.
    bool fill();

    // Reads as far as the start of the input can be judged for good and
    // judges it (a byte-order mark, text or not): false, after the reason
    // on standard error, when the input is refused or cannot be read.  The
    // reading calls judge it too, as the bytes come; a caller that must
    // know before it starts (nothing is learnt from a refused input) calls
    // this first.
    bool check_start();

    // The first block: the part of the input's start that tells whether it
    // is text.
    static constexpr size_t sample = 4096;
    // Why the first block `b` is not text, "" when it is text:
    //  - a zip archive (its signature at the start), whose stored members
    //    may be text with a few header bytes between them;
    //  - one in eight of its bytes or more is NUL (at least two): as a
    //    pattern of every other or every fourth byte, UTF-16 or UTF-32
    //    text without a byte-order mark (its iconv code in *code), else
    //    binary data;
    //  - or one in thirty-two or more (at least eight) is NUL or a control
    //    byte that text does not hold (every byte below 0x20 but BEL, BS,
    //    TAB, LF, VT, FF, CR and ESC, and DEL), as in compressed data.
    // Where `nul_ends`, NUL bytes end records: they are no part of the
    // text, so that the records of one letter each are not taken for
    // UTF-16, and only the control bytes count, among the bytes that are
    // not NUL.
    // A few stray NUL or control bytes in a text are read as the engine
    // reads them.
    static std::string not_text(std::string_view b, bool nul_ends, std::string *code);

    // Where to cut a piece of a line that is too long: after its last
    // sentence end followed by a blank, else after its last blank, else
    // before a UTF-8 sequence that the limit would split.
    static size_t cut_point(std::string_view p);

    // The next piece of text in *out; false at the end of the input or on a
    // read error.  A piece that ends at a NUL byte (SPLIT_NUL) is handed out
    // even when it holds nothing but blanks, without its NUL.
    bool next(std::string *out);

    // True when the line's last visible character closes a sentence.
    static bool ends_sentence(std::string_view l);

    // "NAME:LINE: byte offset N: " for byte `at` of the last piece handed
    // out (standard input named as such).
    std::string where(const std::string &piece, size_t at) const;
    mutable size_t where_at = 0;       // the piece's lines are counted up to here
    mutable uint64_t where_lines = 0;  // line ends in the piece before where_at
    // Every NUL byte of the piece as a blank (the engine takes text up to a
    // NUL), the first of the input named once on standard error.
    void blank_nuls(std::string *piece);
    // The piece in EUC-JP for the engine: every sequence without an EUC-JP
    // form as its nearest form or the geta mark (a symbol that neither ends
    // a sentence nor joins the words beside it); the first of the input
    // named once on standard error with what the engine reads instead.
    std::string engine_text(const std::string &piece);

    bool told_bad = false;   // the input's unconvertible bytes have been named
    bool told_nul = false;   // and its NUL bytes
};
