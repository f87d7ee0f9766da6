#pragma once
// Reads error codes out of C and C++ text: the codes a header declares
// (enumerators "ecErr_Name = value" with their comments) and the negative
// whole-number literals a source uses in its code, each with its line.
// Comments, string and character literals are no code; a minus between two
// operands is a subtraction, not a negative literal.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace errcodes {

// The text with every comment, string literal and character literal
// replaced by blanks (line breaks kept, so that lines still count).
std::string CodeOnly(std::string_view text);

struct Declaration {
    std::string name;
    std::int64_t value;
    bool explained;  // a comment on its line says what it means
};
// The enumerators of the enum declared in `header`.
std::vector<Declaration> Declarations(std::string_view header);

struct Literal {
    std::int64_t value;
    int line;  // from 1
};
// Every negative decimal whole-number literal in the code of `source`:
// "-21010", "return -5", "f(x, -60)"; not "1e-10", "-2.5", "a - 3", "-0x10".
std::vector<Literal> NegativeLiterals(std::string_view source);

}  // namespace errcodes
