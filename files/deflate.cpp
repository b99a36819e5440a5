#include "files/deflate.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

constexpr int32_t WINDOW = 32768;   // deflate's farthest distance
constexpr int32_t MIN_MATCH = 3;
constexpr int32_t MAX_MATCH = 258;
constexpr int32_t HASH_BITS = 15;
constexpr int32_t HASH_SIZE = 1 << HASH_BITS;
constexpr int32_t NO_POSITION = -1;
constexpr size_t BLOCK_SYMBOLS = 16384;   // a block's symbols, each block its own codes
constexpr size_t STORED_MAX = 65535;      // a stored block's 16-bit LEN
constexpr uint32_t ADLER_MODULUS = 65521;
constexpr size_t ADLER_RUN = 5552;        // bytes summed before b can overflow 32 bits

constexpr int32_t LITERALS = 256;
constexpr int32_t END_OF_BLOCK = 256;
constexpr int32_t LITLEN_CODES = 286;
constexpr int32_t FIXED_LITLEN_CODES = 288;   // the fixed code's two unused ones count in its canonical order
constexpr int32_t DIST_CODES = 30;
constexpr int32_t LENGTH_CODES_CL = 19;   // the code lengths' own alphabet
constexpr int32_t MAX_BITS = 15;
constexpr int32_t MAX_CL_BITS = 7;

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order the code lengths' own lengths are sent in.
constexpr uint8_t CL_ORDER[LENGTH_CODES_CL] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code of each match length, 3..258 (0, 1, 2 unused).
constexpr std::array<uint8_t, MAX_MATCH + 1> LENGTH_CODE = [] {
    std::array<uint8_t, MAX_MATCH + 1> table{};
    for (int32_t code = 0; code < 29; ++code) {
        const int32_t last = code == 28 ? MAX_MATCH : LENGTH_BASE[code] + (1 << LENGTH_EXTRA[code]) - 1;
        for (int32_t length = LENGTH_BASE[code]; length <= last; ++length) {
            table[static_cast<size_t>(length)] = static_cast<uint8_t>(code);
        }
    }
    return table;
}();

int32_t distance_code(int32_t distance)
{
    int32_t code = 0;
    while (code + 1 < DIST_CODES && DIST_BASE[code + 1] <= distance) {
        ++code;
    }
    return code;
}

// A literal (length 0) or a match of length bytes distance back.
struct symbol {
    uint16_t length;
    uint16_t value;   // the literal, or the distance
};

struct bit_writer {
    std::vector<uint8_t>& out;
    uint64_t bits = 0;
    int32_t count = 0;

    // value's low width bits, least significant first.
    void put(uint32_t value, int32_t width)
    {
        bits |= static_cast<uint64_t>(value) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }

    void align()
    {
        if (count > 0) {
            put(0, 8 - count);
        }
    }
};

// A symbol's code and its length side by side (kept as two arrays, the stores
// into one indexed by the other were lost under qemu-aarch64 7.2).
struct huffman_code {
    uint16_t code;   // bit-reversed, as the writer sends least significant first
    uint8_t length;
};

struct huffman {
    huffman_code symbol[FIXED_LITLEN_CODES];
};

// Huffman code lengths of at most max_bits for the symbols with a count; each
// time the longest is too long, the counts are halved (none going to 0) and
// the code built again.
void build_lengths(const uint32_t* counts, int32_t symbols, int32_t max_bits, huffman& h)
{
    std::vector<uint32_t> weight(counts, counts + symbols);
    for (;;) {
        // Leaves sorted by weight, then nodes made in order: two queues.
        std::vector<int32_t> leaves;
        for (int32_t s = 0; s < symbols; ++s) {
            if (weight[static_cast<size_t>(s)] > 0) {
                leaves.push_back(s);
            }
        }
        // By insertion, which keeps equal weights in symbol order: a few hundred
        // symbols at most, and less code than a library sort in the web page.
        for (size_t i = 1; i < leaves.size(); ++i) {
            const int32_t leaf = leaves[i];
            size_t j = i;
            for (; j > 0 && weight[static_cast<size_t>(leaves[j - 1])] > weight[static_cast<size_t>(leaf)]; --j) {
                leaves[j] = leaves[j - 1];
            }
            leaves[j] = leaf;
        }
        const size_t n = leaves.size();
        for (int32_t sym = 0; sym < symbols; ++sym) {
            h.symbol[sym].length = 0;
        }
        if (n == 0) {
            return;
        }
        if (n == 1) {
            h.symbol[leaves[0]].length = 1;
            return;
        }
        // Nodes 0..n-1 the leaves, n.. the merged ones.
        std::vector<uint64_t> node_weight(2 * n - 1);
        std::vector<int32_t> parent(2 * n - 1, -1);
        for (size_t i = 0; i < n; ++i) {
            node_weight[i] = weight[static_cast<size_t>(leaves[i])];
        }
        size_t next_leaf = 0;
        size_t next_node = n;
        for (size_t made = n; made < 2 * n - 1; ++made) {
            size_t pick[2];
            for (size_t& p : pick) {
                const bool leaf = next_leaf < n && (next_node >= made || node_weight[next_leaf] <= node_weight[next_node]);
                p = leaf ? next_leaf++ : next_node++;
            }
            node_weight[made] = node_weight[pick[0]] + node_weight[pick[1]];
            parent[pick[0]] = static_cast<int32_t>(made);
            parent[pick[1]] = static_cast<int32_t>(made);
        }
        // Depths from the root down: a node's parent was made after it.
        std::vector<int32_t> depth(2 * n - 1, 0);
        int32_t longest = 0;
        for (size_t i = 2 * n - 1; i-- > 0;) {
            if (parent[i] >= 0) {
                depth[i] = depth[static_cast<size_t>(parent[i])] + 1;
            }
            longest = std::max(longest, depth[i]);
        }
        if (longest <= max_bits) {
            for (size_t i = 0; i < n; ++i) {
                h.symbol[leaves[i]].length = static_cast<uint8_t>(depth[i]);
            }
            return;
        }
        for (uint32_t& w : weight) {
            w = w == 0 ? 0 : (w >> 1) | 1;
        }
    }
}

[[gnu::noinline]] uint16_t reversed_bits(uint32_t value, int32_t width)
{
    uint32_t reversed = 0;
    for (int32_t b = 0; b < width; ++b) {
        reversed = reversed << 1 | (value >> b & 1);
    }
    return static_cast<uint16_t>(reversed);
}

// The canonical codes of the lengths (RFC 1951, 3.2.2): shorter codes first,
// each length's codes in symbol order, each length's first code the one after
// the last of the length before, doubled.
void assign_codes(huffman& h, int32_t symbols)
{
    uint32_t code = 0;
    for (int32_t bits = 1; bits <= MAX_BITS; ++bits) {
        for (int32_t s = 0; s < symbols; ++s) {
            if (h.symbol[s].length == bits) {
                h.symbol[s].code = reversed_bits(code, bits);
                code += 1;
            }
        }
        code <<= 1;
    }
}

huffman fixed_litlen()
{
    huffman h{};
    for (int32_t s = 0; s < FIXED_LITLEN_CODES; ++s) {
        h.symbol[s].length = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    assign_codes(h, FIXED_LITLEN_CODES);
    return h;
}

huffman fixed_dist()
{
    huffman h{};
    for (int32_t s = 0; s < DIST_CODES; ++s) {
        h.symbol[s].length = 5;
    }
    assign_codes(h, DIST_CODES);
    return h;
}

// The code lengths of both codes as the run-length alphabet sends them: 0..15
// themselves, 16 the last length again 3..6 times, 17 and 18 runs of zeros.
struct length_run {
    uint8_t symbol;
    uint8_t extra;
};

std::vector<length_run> run_lengths(const uint8_t* lengths, int32_t count)
{
    std::vector<length_run> runs;
    for (int32_t i = 0; i < count;) {
        const uint8_t value = lengths[i];
        int32_t run = 1;
        while (i + run < count && lengths[i + run] == value) {
            ++run;
        }
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min(run, 138)) {
                runs.push_back({18, static_cast<uint8_t>(std::min(run, 138) - 11)});
            }
            if (run >= 3) {
                runs.push_back({17, static_cast<uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            runs.push_back({value, 0});
            for (--run; run >= 3; run -= std::min(run, 6)) {
                runs.push_back({16, static_cast<uint8_t>(std::min(run, 6) - 3)});
            }
        }
        for (; run > 0; --run) {
            runs.push_back({value, 0});
        }
    }
    return runs;
}

constexpr int32_t CL_EXTRA_BITS[LENGTH_CODES_CL] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

struct block_counts {
    uint32_t litlen[LITLEN_CODES] = {};
    uint32_t dist[DIST_CODES] = {};
};

block_counts count_symbols(const std::vector<symbol>& symbols)
{
    block_counts c;
    for (const symbol& s : symbols) {
        if (s.length == 0) {
            ++c.litlen[s.value];
        } else {
            ++c.litlen[LITERALS + 1 + LENGTH_CODE[s.length]];
            ++c.dist[distance_code(s.value)];
        }
    }
    c.litlen[END_OF_BLOCK] = 1;
    return c;
}

uint64_t data_bits(const block_counts& c, const huffman& litlen, const huffman& dist)
{
    uint64_t bits = 0;
    for (int32_t s = 0; s < LITLEN_CODES; ++s) {
        const int32_t extra = s > END_OF_BLOCK ? LENGTH_EXTRA[s - LITERALS - 1] : 0;
        bits += static_cast<uint64_t>(c.litlen[s]) * static_cast<uint64_t>(litlen.symbol[s].length + extra);
    }
    for (int32_t s = 0; s < DIST_CODES; ++s) {
        bits += static_cast<uint64_t>(c.dist[s]) * static_cast<uint64_t>(dist.symbol[s].length + DIST_EXTRA[s]);
    }
    return bits;
}

void put_symbols(bit_writer& w, const std::vector<symbol>& symbols, const huffman& litlen, const huffman& dist)
{
    for (const symbol& s : symbols) {
        if (s.length == 0) {
            w.put(litlen.symbol[s.value].code, litlen.symbol[s.value].length);
            continue;
        }
        const int32_t lc = LENGTH_CODE[s.length];
        const int32_t ls = LITERALS + 1 + lc;
        w.put(litlen.symbol[ls].code, litlen.symbol[ls].length);
        w.put(static_cast<uint32_t>(s.length - LENGTH_BASE[lc]), LENGTH_EXTRA[lc]);
        const int32_t dc = distance_code(s.value);
        w.put(dist.symbol[dc].code, dist.symbol[dc].length);
        w.put(static_cast<uint32_t>(s.value - DIST_BASE[dc]), DIST_EXTRA[dc]);
    }
    w.put(litlen.symbol[END_OF_BLOCK].code, litlen.symbol[END_OF_BLOCK].length);
}

// A dynamic block's codes and its header, as sent.
struct dynamic_codes {
    huffman litlen{};
    huffman dist{};
    huffman lengths{};   // the code lengths' code
    int32_t litlen_count = 0;
    int32_t dist_count = 0;
    int32_t lengths_count = 0;
    std::vector<length_run> runs;
    uint64_t header_bits = 0;
};

// A code of one symbol would be incomplete, which inflaters refuse in places:
// every code is given at least two.
void at_least_two(uint32_t* counts, int32_t symbols)
{
    for (int32_t s = 0; std::count_if(counts, counts + symbols, [](uint32_t n) { return n > 0; }) < 2; ++s) {
        counts[s] = std::max(counts[s], 1u);
    }
}

dynamic_codes dynamic_codes_of(block_counts c)
{
    dynamic_codes d;
    at_least_two(c.litlen, LITLEN_CODES);
    at_least_two(c.dist, DIST_CODES);
    build_lengths(c.litlen, LITLEN_CODES, MAX_BITS, d.litlen);
    build_lengths(c.dist, DIST_CODES, MAX_BITS, d.dist);
    assign_codes(d.litlen, LITLEN_CODES);
    assign_codes(d.dist, DIST_CODES);
    d.litlen_count = LITLEN_CODES;
    while (d.litlen_count > 257 && d.litlen.symbol[d.litlen_count - 1].length == 0) {
        --d.litlen_count;
    }
    d.dist_count = DIST_CODES;
    while (d.dist_count > 1 && d.dist.symbol[d.dist_count - 1].length == 0) {
        --d.dist_count;
    }
    uint8_t all[LITLEN_CODES + DIST_CODES];
    for (int32_t s = 0; s < d.litlen_count; ++s) {
        all[s] = d.litlen.symbol[s].length;
    }
    for (int32_t s = 0; s < d.dist_count; ++s) {
        all[d.litlen_count + s] = d.dist.symbol[s].length;
    }
    d.runs = run_lengths(all, d.litlen_count + d.dist_count);
    uint32_t run_counts[LENGTH_CODES_CL] = {};
    for (const length_run& r : d.runs) {
        ++run_counts[r.symbol];
    }
    at_least_two(run_counts, LENGTH_CODES_CL);
    build_lengths(run_counts, LENGTH_CODES_CL, MAX_CL_BITS, d.lengths);
    assign_codes(d.lengths, LENGTH_CODES_CL);
    d.lengths_count = LENGTH_CODES_CL;
    while (d.lengths_count > 4 && d.lengths.symbol[CL_ORDER[d.lengths_count - 1]].length == 0) {
        --d.lengths_count;
    }
    d.header_bits = 5 + 5 + 4 + 3 * static_cast<uint64_t>(d.lengths_count);
    for (const length_run& r : d.runs) {
        d.header_bits += static_cast<uint64_t>(d.lengths.symbol[r.symbol].length + CL_EXTRA_BITS[r.symbol]);
    }
    return d;
}

void put_dynamic_header(bit_writer& w, const dynamic_codes& d)
{
    w.put(static_cast<uint32_t>(d.litlen_count - 257), 5);
    w.put(static_cast<uint32_t>(d.dist_count - 1), 5);
    w.put(static_cast<uint32_t>(d.lengths_count - 4), 4);
    for (int32_t i = 0; i < d.lengths_count; ++i) {
        w.put(d.lengths.symbol[CL_ORDER[i]].length, 3);
    }
    for (const length_run& r : d.runs) {
        w.put(d.lengths.symbol[r.symbol].code, d.lengths.symbol[r.symbol].length);
        w.put(r.extra, CL_EXTRA_BITS[r.symbol]);
    }
}

void put_stored(bit_writer& w, const uint8_t* data, size_t length, bool last)
{
    size_t at = 0;
    do {
        const size_t part = std::min(length - at, STORED_MAX);
        const bool final_part = last && at + part == length;
        w.put(final_part ? 1 : 0, 3);   // BFINAL, BTYPE 00
        w.align();
        w.put(static_cast<uint32_t>(part), 16);
        w.put(static_cast<uint32_t>(~part & 0xFFFF), 16);
        w.out.insert(w.out.end(), data + at, data + at + part);
        at += part;
    } while (at < length);
}

// One block of symbols, standing for the bytes data[0, length), in its shortest form.
void put_block(bit_writer& w, const std::vector<symbol>& symbols, const uint8_t* data, size_t length, bool last)
{
    static const huffman FIXED_LITLEN = fixed_litlen();
    static const huffman FIXED_DIST = fixed_dist();
    const block_counts counts = count_symbols(symbols);
    const dynamic_codes dynamic = dynamic_codes_of(counts);
    const uint64_t dynamic_bits = dynamic.header_bits + data_bits(counts, dynamic.litlen, dynamic.dist);
    const uint64_t fixed_bits = data_bits(counts, FIXED_LITLEN, FIXED_DIST);
    const uint64_t stored_bits = (length / STORED_MAX + 1) * 40 + 8 * static_cast<uint64_t>(length);
    if (stored_bits < dynamic_bits && stored_bits < fixed_bits) {
        put_stored(w, data, length, last);
        return;
    }
    const bool fixed = fixed_bits <= dynamic_bits;
    w.put(last ? 1 : 0, 1);
    w.put(fixed ? 1 : 2, 2);
    if (fixed) {
        put_symbols(w, symbols, FIXED_LITLEN, FIXED_DIST);
        return;
    }
    put_dynamic_header(w, dynamic);
    put_symbols(w, symbols, dynamic.litlen, dynamic.dist);
}

struct match {
    int32_t length;
    int32_t distance;
};

// What an effort means: the longest chain followed at each position, the match
// long enough to stop looking, and the longest match still worth a look one
// byte on (lazy matching).
struct search_limits {
    int32_t chain;
    int32_t enough;
    int32_t lazy_below;
};

search_limits limits_of(deflate_effort effort)
{
    return effort == deflate_effort::fast ? search_limits{64, 128, 32} : search_limits{256, MAX_MATCH, MAX_MATCH};
}

// The hash chains: the newest position of each hash of three bytes, and for each
// position in the window the one before it with the same hash.
struct match_finder {
    const uint8_t* data;
    int32_t size;
    search_limits limits;
    std::vector<int32_t> head = std::vector<int32_t>(HASH_SIZE, NO_POSITION);
    std::vector<int32_t> previous = std::vector<int32_t>(WINDOW, NO_POSITION);

    uint32_t hash(int32_t at) const
    {
        const uint32_t three = data[at] | uint32_t{data[at + 1]} << 8 | uint32_t{data[at + 2]} << 16;
        return (three * 2654435761u) >> (32 - HASH_BITS);
    }

    // The longest match for the bytes at at among those before it; then at joins
    // its chain. Each position must be passed once, in order.
    match find_and_insert(int32_t at)
    {
        match best{0, 0};
        if (at + MIN_MATCH > size) {
            return best;
        }
        const uint32_t h = hash(at);
        const int32_t longest = std::min(MAX_MATCH, size - at);
        const int32_t enough = std::min(limits.enough, longest);
        int32_t candidate = head[h];
        for (int32_t chain = limits.chain; candidate != NO_POSITION && at - candidate < WINDOW && chain > 0; --chain) {
            if (data[candidate + best.length] == data[at + best.length]) {
                int32_t length = 0;
                while (length < longest && data[candidate + length] == data[at + length]) {
                    ++length;
                }
                if (length > best.length) {
                    best = {length, at - candidate};
                    if (length >= enough) {
                        break;
                    }
                }
            }
            candidate = previous[static_cast<size_t>(candidate & (WINDOW - 1))];
        }
        insert(at, h);
        return best.length >= MIN_MATCH ? best : match{0, 0};
    }

    void insert(int32_t at, uint32_t h)
    {
        previous[static_cast<size_t>(at & (WINDOW - 1))] = head[h];
        head[h] = at;
    }

    void insert(int32_t at)
    {
        if (at + MIN_MATCH <= size) {
            insert(at, hash(at));
        }
    }
};

}  // namespace

uint32_t adler32(const uint8_t* data, size_t length)
{
    uint32_t a = 1;
    uint32_t b = 0;
    while (length > 0) {
        const size_t run = std::min(length, ADLER_RUN);
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= ADLER_MODULUS;
        b %= ADLER_MODULUS;
        data += run;
        length -= run;
    }
    return b << 16 | a;
}

std::vector<uint8_t> zlib_compress(const uint8_t* data, size_t length, deflate_effort effort)
{
    std::vector<uint8_t> out = {0x78, 0xDA};   // deflate, 32 KiB window, no dictionary
    out.reserve(length / 4 + 64);
    bit_writer w{out};
    if (length > INT32_MAX / 2) {
        put_stored(w, data, length, true);   // far beyond any picture the program writes
    } else {
        const int32_t size = static_cast<int32_t>(length);
        match_finder finder{data, size, limits_of(effort)};
        std::vector<symbol> symbols;
        symbols.reserve(BLOCK_SYMBOLS + 2);
        int32_t block_start = 0;
        int32_t at = 0;
        match current = finder.find_and_insert(0);
        while (at < size) {
            // One step of lazy matching: a longer match at the next byte wins, and
            // this byte goes as a literal.
            match next{0, 0};
            const bool looked_ahead = current.length > 0 && current.length < finder.limits.lazy_below && at + 1 < size;
            if (looked_ahead) {
                next = finder.find_and_insert(at + 1);
            }
            if (current.length == 0 || next.length > current.length) {
                symbols.push_back({0, data[at]});
                at += 1;
                current = looked_ahead ? next : at < size ? finder.find_and_insert(at) : match{0, 0};
            } else {
                symbols.push_back({static_cast<uint16_t>(current.length), static_cast<uint16_t>(current.distance)});
                for (int32_t p = at + (looked_ahead ? 2 : 1); p < at + current.length; ++p) {
                    finder.insert(p);
                }
                at += current.length;
                current = at < size ? finder.find_and_insert(at) : match{0, 0};
            }
            if (symbols.size() >= BLOCK_SYMBOLS) {
                put_block(w, symbols, data + block_start, static_cast<size_t>(at - block_start), false);
                symbols.clear();
                block_start = at;
            }
        }
        put_block(w, symbols, data + block_start, static_cast<size_t>(size - block_start), true);
    }
    w.align();
    const uint32_t check = adler32(data, length);
    for (int32_t shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(check >> shift));
    }
    return out;
}
