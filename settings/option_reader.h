// The one reader of a command line, for every program: it walks the arguments
// and finds each in the program's table of options, whose rows name an option
// (`name`, and `also` for a second spelling) and say whether it takes a value
// (`value_name`, nullptr for none). A long option takes its value as the next
// argument or after '=' (--size=640x480); "--" ends the options. What is wrong
// with an argument is left to the program, which words its own messages.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string>

enum class argument_kind : uint8_t {
    option,          // a row of the table
    unknown,         // looks like an option, names no row
    not_an_option,   // an operand, or anything after "--"
    end,             // no more arguments
};

struct argument {
    argument_kind kind = argument_kind::end;
    size_t row = 0;               // the table's row, for an option
    std::string name;             // as typed, before any '='
    const char* text = nullptr;   // the whole argument as typed
    const char* value = nullptr;  // nullptr: none given (for an option without a value, none is taken)
    bool inline_value = false;    // given after '='
};

struct argument_walk {
    int argc;
    char** argv;
    int next = 1;
    bool options_ended = false;
};

template <typename row_type>
bool names_row(const row_type& row, const std::string& name)
{
    return name == row.name || (row.also != nullptr && name == row.also);
}

// The next argument: an option with its value (an option that takes one and
// is last gets none), or what else it is.
template <typename row_type>
argument next_argument(argument_walk& walk, std::span<const row_type> table)
{
    argument found;
    if (walk.next < walk.argc && !walk.options_ended && std::strcmp(walk.argv[walk.next], "--") == 0) {
        walk.options_ended = true;
        ++walk.next;
    }
    if (walk.next >= walk.argc) {
        return found;
    }
    found.text = walk.argv[walk.next++];
    const char* equals = std::strncmp(found.text, "--", 2) == 0 ? std::strchr(found.text, '=') : nullptr;
    found.name.assign(found.text, equals != nullptr ? static_cast<size_t>(equals - found.text) : std::strlen(found.text));
    if (walk.options_ended || found.text[0] != '-') {
        found.kind = argument_kind::not_an_option;
        return found;
    }
    found.kind = argument_kind::unknown;
    for (size_t i = 0; i < table.size(); ++i) {
        if (names_row(table[i], found.name)) {
            found.kind = argument_kind::option;
            found.row = i;
            break;
        }
    }
    if (found.kind != argument_kind::option) {
        return found;
    }
    found.inline_value = equals != nullptr;
    if (found.inline_value) {
        found.value = equals + 1;
    } else if (table[found.row].value_name != nullptr && walk.next < walk.argc) {
        found.value = walk.argv[walk.next++];
    }
    return found;
}
