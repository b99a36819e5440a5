#include "backends/terminal/term_input.h"

#include <algorithm>

#include "backends/terminal/term_keys.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t BEL = 0x07;

bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool is_parameter(uint8_t c)      // 0-9 : ; < = > ?
{
    return c >= 0x30 && c <= 0x3F;
}

bool is_intermediate(uint8_t c)   // space to /
{
    return c >= 0x20 && c <= 0x2F;
}

bool is_final(uint8_t c)
{
    return c >= 0x40 && c <= 0x7E;
}

bool is_private_marker(uint8_t c)   // < = > ?
{
    return c >= '<' && c <= '?';
}

// A byte that cannot be inside a control string: one cut short ends before it.
bool ends_string(uint8_t c)
{
    return c < 0x20 || c == 0x7F;
}

// ESC [ digits ; digits R, length bytes.
bool is_position_report(const uint8_t* bytes, int32_t length)
{
    int32_t at = 2;
    int32_t digits = 0;
    while (at < length - 1 && is_digit(bytes[at])) {
        ++at;
        ++digits;
    }
    if (digits == 0 || at >= length - 1 || bytes[at] != ';') {
        return false;
    }
    ++at;
    digits = 0;
    while (at < length - 1 && is_digit(bytes[at])) {
        ++at;
        ++digits;
    }
    return digits > 0 && at == length - 1 && bytes[at] == 'R';
}

}  // namespace

void input_reader::asked(int32_t cursor_reports, int64_t now_ns)
{
    reports_waited_ = cursor_reports;
    asked_ns_ = now_ns;
    answers_ = {};
}

bool input_reader::cursor_report_waited(int64_t now_ns) const
{
    return reports_waited_ > 0 && !answers_.answered && now_ns - asked_ns_ <= LATE_ANSWER_WINDOW_NS;
}

// A DCS, APC or OSC from body_start on: an answer once its start has a reply's
// form, else the Alt key it began with (Esc and a character, no code). Only
// the first ANSWER_MAX bytes are looked at: one that runs on past them is an
// answer too long to keep.
input_reader::token input_reader::string_token(const uint8_t* h, int32_t n, int32_t resume) const
{
    const bool capped = n >= static_cast<int32_t>(ANSWER_MAX);
    n = capped ? static_cast<int32_t>(ANSWER_MAX) : n;
    // An Esc at the cut is left to end the skipping, as the start of its ST.
    const token wait = capped ? token{kind::long_answer, h[n - 1] == ESC ? n - 1 : n, {}} : token{kind::wait, 0, {}};
    const token alt_key = {kind::key, 2, {{0, 0}, 0}};
    uint8_t introducer = h[1];
    int32_t at = 2;
    if (introducer == 'P' && at < n && h[at] == '>') {
        if (at + 1 >= n) {
            return wait;
        }
        if (h[at + 1] != '|') {
            return alt_key;
        }
        at += 2;
    } else if (introducer == 'P') {   // parameters, intermediates, a final
        while (at < n && (is_digit(h[at]) || h[at] == ';')) {
            ++at;
        }
        int32_t intermediates = at;
        while (at < n && is_intermediate(h[at])) {
            ++at;
        }
        if (at >= n) {
            return wait;
        }
        if (at == intermediates || !is_final(h[at])) {
            return alt_key;
        }
        ++at;
    } else if (introducer == '_') {
        if (at >= n) {
            return wait;
        }
        if (h[at] != 'G') {
            return alt_key;
        }
        ++at;
    } else {   // OSC: a number, then ;
        int32_t digits = at;
        while (at < n && is_digit(h[at])) {
            ++at;
        }
        if (at >= n) {
            return wait;
        }
        if (at == digits || h[at] != ';') {
            return alt_key;
        }
        ++at;
    }
    // Up to resume - 1 the body held no end (the last byte looked at may have
    // been the Esc of an ST).
    for (at = std::max(at, resume - 1); at < n; ++at) {
        uint8_t c = h[at];
        if (c == BEL) {
            return {kind::answer, at + 1, {}};
        }
        if (c == ESC) {
            if (at + 1 >= n) {
                return wait;
            }
            return {kind::answer, h[at + 1] == '\\' ? at + 2 : at, {}};   // ST, or cut short by the next
        }
        if (ends_string(c)) {
            return {kind::answer, at, {}};
        }
    }
    return wait;
}

// CSI with a private marker: an answer up to its final byte.
input_reader::token input_reader::private_csi_token(const uint8_t* h, int32_t n, int32_t resume) const
{
    const bool capped = n >= static_cast<int32_t>(ANSWER_MAX);
    n = capped ? static_cast<int32_t>(ANSWER_MAX) : n;
    for (int32_t at = std::max(3, resume); at < n; ++at) {
        if (is_final(h[at])) {
            return {kind::answer, at + 1, {}};
        }
        if (!is_parameter(h[at]) && !is_intermediate(h[at])) {
            return {kind::answer, at, {}};   // cut short: the byte is read afresh
        }
    }
    return capped ? token{kind::long_answer, n, {}} : token{kind::wait, 0, {}};
}

input_reader::token input_reader::next_token(const uint8_t* h, int32_t n, bool more_coming, int64_t now_ns,
                                             int32_t resume) const
{
    token t = {kind::key, 0, {}};
    if (n >= 2 && h[0] == ESC && (h[1] == 'P' || h[1] == '_' || h[1] == ']')) {
        return string_token(h, n, resume);
    }
    if (n >= 3 && h[0] == ESC && h[1] == '[' && is_private_marker(h[2])) {
        return private_csi_token(h, n, resume);
    }
    t.length = decode_key(h, n, more_coming, &t.key);
    if (t.length == 0) {
        return {kind::wait, 0, {}};
    }
    if (n >= 3 && h[0] == ESC && h[1] == '[') {
        uint8_t final_byte = h[t.length - 1];
        if (final_byte == 't' ||
            (final_byte == 'R' && is_position_report(h, t.length) && cursor_report_waited(now_ns))) {
            t.what = kind::answer;
        }
    }
    return t;
}

// An answer taken whole: what it tells goes into answers_.
void input_reader::take_answer(const uint8_t* h, int32_t length)
{
    std::string body(reinterpret_cast<const char*>(h) + 2, static_cast<size_t>(length - 2));
    if (h[1] == '[') {
        if (body.empty() || !is_final(static_cast<uint8_t>(body.back()))) {
            return;   // cut short
        }
        if (body.back() == 'R' && !is_private_marker(h[2])) {
            --reports_waited_;
        }
        read_csi_answer(body, answers_);
        return;
    }
    if (!body.empty() && body.back() == static_cast<char>(BEL)) {
        body.pop_back();
    } else if (body.size() >= 2 && body.compare(body.size() - 2, 2, "\x1b\\") == 0) {
        body.resize(body.size() - 2);
    }
    read_string_answer(static_cast<char>(h[1]), body, answers_);
}

// Inside an answer too long to keep: whether byte is still part of it.
bool input_reader::skip_byte(uint8_t byte)
{
    bool inside = skipping_ == skip::string ? !ends_string(byte) : is_parameter(byte) || is_intermediate(byte);
    bool last = skipping_ == skip::csi ? is_final(byte) : byte == BEL;
    if (!inside || last) {
        skipping_ = skip::none;   // an ESC \ after a string is read as Alt+\, which types nothing
    }
    return inside || last;
}

void input_reader::take(bool more_coming, int64_t now_ns, key_queue& keys)
{
    const uint8_t* h = reinterpret_cast<const uint8_t*>(held_.data());
    int32_t n = static_cast<int32_t>(held_.size());
    int32_t at = 0;
    while (at < n) {
        if (skipping_ != skip::none) {
            at += skip_byte(h[at]) ? 1 : 0;
            continue;
        }
        token t = next_token(h + at, n - at, more_coming, now_ns, at == 0 ? looked_ : 0);
        if (t.what == kind::wait) {
            looked_ = n - at;
            break;
        }
        looked_ = 0;
        if (t.what == kind::key && t.key.count > 0) {
            key_queue_push(keys, t.key.codes, t.key.count);   // dropped when the queue is full
        } else if (t.what == kind::answer) {
            take_answer(h + at, t.length);
        } else if (t.what == kind::long_answer) {
            skipping_ = h[at + 1] == '[' ? skip::csi : skip::string;
        }
        at += t.length;
    }
    held_.erase(0, static_cast<size_t>(at));
}

void input_reader::feed(const uint8_t* bytes, int32_t length, int64_t now_ns, key_queue& keys)
{
    held_.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    take(true, now_ns, keys);
}

void input_reader::settle(int64_t now_ns, key_queue& keys)
{
    take(false, now_ns, keys);
}

bool input_reader::unsettled(int64_t now_ns) const
{
    const uint8_t* h = reinterpret_cast<const uint8_t*>(held_.data());
    int32_t n = static_cast<int32_t>(held_.size());
    return n > 0 && skipping_ == skip::none && next_token(h, n, false, now_ns, looked_).what != kind::wait;
}
