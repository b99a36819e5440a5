/*
 * Parses a script's text into keys stamped with frame times, and plays them back as the codes a
 * program reads. parse_key_script splits the text on whitespace and hands each token to
 * parse_token, which either moves script.end on or appends a key at it, so script.keys is in time
 * order. A key_feed walks those keys by its own clock, now, which moves on with each presented
 * frame or when a read has to wait. The feed holds only a pointer to the script, which must
 * outlive it. key_token goes the other way, from codes to token text.
 */
#include "pc/key_script.h"

#include "pc/keyboard.h"
#include "pc/messages.h"
#include "pc/pc.h"

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool starts_with_word(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && same_key_word(text.substr(0, prefix.size()), prefix);
}

// A decimal number of digits only, at most limit; false otherwise.
bool parse_number(std::string_view digits, uint32_t limit, uint32_t& value)
{
    if (digits.empty()) {
        return false;
    }
    uint64_t v = 0;
    for (char c : digits) {
        if (!is_digit(c)) {
            return false;
        }
        // v is at most limit, a 32-bit value, before each step, so v * 10 + 9 fits in 64 bits
        // however many digits follow.
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > limit) {
            return false;
        }
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// One key: a single byte, #N or a name. On failure, why in reason.
bool parse_key(std::string_view token, script_key& key, std::string& reason)
{
    key.length = 1;
    key.codes[1] = 0;
    // Tested before the '#' and name cases, so a lone # types itself and a stays lower case
    // although names ignore case.
    if (token.size() == 1) {
        key.codes[0] = static_cast<uint8_t>(token[0]);
        return true;
    }
    if (token[0] == '#') {
        uint32_t code = 0;
        if (!parse_number(token.substr(1), 255, code)) {
            reason = "#N needs a code N from 0 to 255";
            return false;
        }
        key.codes[0] = static_cast<uint8_t>(code);
        return true;
    }
    key_codes named{};
    if (key_name_codes(token, named)) {
        key.codes[0] = named.code[0];
        key.codes[1] = named.code[1];
        key.length = named.count;
        return true;
    }
    reason = "not a key (a single character, a key name such as Up or Esc, or #N)";
    return false;
}

// Digits followed by '*': the length of that repeat prefix, else 0.
size_t repeat_prefix(std::string_view token)
{
    size_t i = 0;
    while (i < token.size() && is_digit(token[i])) {
        ++i;
    }
    // For 12*Up this is 3, the digits and the star; 12 alone and *x give 0.
    return (i > 0 && i < token.size() && token[i] == '*') ? i + 1 : 0;
}

// One token into the script: a wait moves its end on, a key is typed at that end.
// On failure, why in reason.
bool parse_token(std::string_view token, key_script& script, std::string& reason)
{
    if (starts_with_word(token, "wait:")) {
        uint32_t frames = 0;
        if (!parse_number(token.substr(5), WAIT_FRAMES_MAX, frames)) {
            reason = "wait:N needs a number of frames N from 0 to " + std::to_string(WAIT_FRAMES_MAX);
            return false;
        }
        script.end += frames;
        return true;
    }
    // The key's time is the sum of the waits so far: in "a wait:5 b", a gets 0 and b gets 5.
    script_key key{script.end, 1, {0, 0}, 1};
    size_t prefix = token.size() > 1 ? repeat_prefix(token) : 0;
    if (prefix > 0) {
        if (!parse_number(token.substr(0, prefix - 1), KEY_REPEAT_MAX, key.repeat)) {
            reason = "the repeat count N in N*KEY can be at most " + std::to_string(KEY_REPEAT_MAX);
            return false;
        }
        std::string_view repeated = token.substr(prefix);
        if (repeated.empty()) {
            reason = "N*KEY needs a key after the '*'";
            return false;
        }
        // parse_key knows neither repeats nor waits, so 2*3*x and 2*wait:5 fail here.
        if (!parse_key(repeated, key, reason)) {
            reason = "N*KEY repeats one key, and '" + shown_bytes(repeated) + "' is " + reason;
            return false;
        }
    } else if (!parse_key(token, key, reason)) {
        return false;
    }
    // 0*Up is checked like any other token but must not be stored: feed_read_key raises typed
    // before comparing it with repeat, so the first typing would give 1 and miss a repeat of 0.
    if (key.repeat > 0) {
        script.keys.push_back(key);
    }
    return true;
}

}  // namespace

bool parse_key_script(std::string_view text, key_script& script, std::string& error)
{
    script = key_script{};
    if (text.size() > KEY_SCRIPT_BYTES_MAX) {
        error = "longer than " + std::to_string(KEY_SCRIPT_BYTES_MAX) + " bytes (4 MiB), the most a script may hold";
        return false;
    }
    uint32_t line = 1;
    uint32_t column = 1;
    uint32_t number = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (is_space(text[i])) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        std::string_view token = text.substr(start, i - start);
        ++number;
        std::string reason;
        if (!parse_token(token, script, reason)) {
            error = "line " + std::to_string(line) + ", column " + std::to_string(column) + " (token " +
                    std::to_string(number) + ") '" + shown_bytes(token) + "': " + reason;
            return false;
        }
        // Columns count bytes, a tab as one. The token is added only once it has parsed, so an
        // error gives the column of its first byte.
        column += static_cast<uint32_t>(token.size());
    }
    return true;
}

std::string key_token(const uint8_t* codes, uint8_t length)
{
    std::string token;
    // typed is 2 when the pair has a name, and 1 when only its 0 was written, as #0.
    size_t typed = key_script_token(codes, length, token);
    // A pair with no name of its own: #0, then the scan code's token, read at once.
    while (typed < length) {
        std::string rest;
        typed += key_script_token(codes + typed, length - typed, rest);
        token += " " + rest;
    }
    return token;
}

key_feed start_key_feed(const key_script& script)
{
    key_feed feed;
    feed.script = &script;
    return feed;
}

bool feed_key_waiting(const key_feed& feed)
{
    const key_script& script = *feed.script;
    if (feed.key < script.keys.size()) {
        return script.keys[feed.key].at <= feed.now;
    }
    return feed.now >= script.end;   // used up: Esc from then on
}

bool feed_used_up(const key_feed& feed)
{
    return feed.key >= feed.script->keys.size() && feed.now >= feed.script->end;
}

uint8_t feed_read_key(key_feed& feed)
{
    const key_script& script = *feed.script;
    if (feed.key >= script.keys.size()) {
        if (feed.now < script.end) {
            feed.now = script.end;   // the trailing wait passes
        }
        return KEY_ESC;
    }
    const script_key& key = script.keys[feed.key];
    if (key.at > feed.now) {
        feed.now = key.at;   // nothing typed yet: time passes until it is
    }
    uint8_t code = key.codes[feed.code];
    ++feed.code;
    // 2*Up takes four reads: 0, scan code, 0, scan code. code returns to 0 after each pair, typed
    // goes to 1 and then 2, and only then does key move on.
    if (feed.code == key.length) {
        feed.code = 0;
        ++feed.typed;
        if (feed.typed == key.repeat) {
            feed.typed = 0;
            ++feed.key;
        }
    }
    return code;
}

void feed_frame_presented(key_feed& feed)
{
    ++feed.now;
}
