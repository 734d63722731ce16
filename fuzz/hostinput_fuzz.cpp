// Fuzz target: the host's input reader over arbitrary bytes, handed over
// in pieces of every size as a pipe hands them (one packet a read), and at
// once.  Checks what the not-text test promises: the same bytes get the
// same verdict however they arrive, and text is handed out as the same
// pieces; and every piece converts to text the engine takes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/ejmt_input.h"

namespace {

struct outcome {
    std::vector<std::string> pieces;
    bool refused = false;
};

// Reads `in` through the reader, written in packets of `step` bytes.
outcome read_all(std::string_view in, size_t step, int split)
{
    outcome o;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        std::abort();
    // The writer runs beside the reader: the socket holds only so many
    // packets.
    std::thread writer([&] {
        for (size_t at = 0; at < in.size(); at += step) {
            size_t n = std::min(step, in.size() - at);
            if (::send(sv[1], in.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                break;   // the reader stopped
        }
        ::close(sv[1]);
    });
    {
        ejmt_reader r;
        r.split = split;
        r.fd = sv[0];
        r.name = "-";
        std::string piece;
        while (r.next(&piece)) {
            o.pieces.push_back(piece);
            r.blank_nuls(&piece);   // as the host hands a piece on
            std::string text = r.engine_text(piece);
            if (text.find('\0') != std::string::npos)
                std::abort();
        }
        o.refused = r.failed;
        // A refused input is not read to its end: the writer is let go.
        ::shutdown(sv[0], SHUT_RD);
        r.fd = -1;
    }
    writer.join();
    ::close(sv[0]);
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int split = data[0] % 3;
    const size_t step = 1 + data[1];
    // What the verdict looks at is the first block; a few blocks more are
    // enough for the lines after it.  Small pieces (a read each, of a
    // reader that reads a block at a time) are kept to a little more than
    // the first block, so that each run stays short.
    const size_t most = step < 64 ? ejmt_reader::sample + 256 : 3 * ejmt_reader::sample;
    std::string_view in(reinterpret_cast<const char *>(data) + 2, std::min(size - 2, most));
    outcome whole = read_all(in, in.empty() ? 1 : in.size(), split);
    outcome pieces = read_all(in, step, split);
    // A refused input may have handed out the lines of its first block
    // that came while it still read as text (a terminal gets its answer
    // per line); its verdict is the same.
    if (whole.refused != pieces.refused || (!whole.refused && whole.pieces != pieces.pieces))
        std::abort();
    return 0;
}
