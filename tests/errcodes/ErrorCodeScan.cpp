#include "ErrorCodeScan.h"

#include <cctype>
#include <regex>

namespace errcodes {
namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Blanks text[from, to) except its line breaks.
void Blank(std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < text.size(); ++i)
        if (text[i] != '\n') text[i] = ' ';
}

// The end of a quoted literal that opens at `open` (its quote character),
// escapes honoured; the text's end when it is not closed.
std::size_t QuotedEnd(const std::string& text, std::size_t open) {
    const char quote = text[open];
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == quote) return i + 1;
    }
    return text.size();
}

// The end of a raw string literal R"delim( ... )delim" whose quote is at `open`.
std::size_t RawStringEnd(const std::string& text, std::size_t open) {
    const std::size_t paren = text.find('(', open);
    if (paren == std::string::npos) return text.size();
    const std::string close = ")" + text.substr(open + 1, paren - open - 1) + "\"";
    const std::size_t end = text.find(close, paren);
    return end == std::string::npos ? text.size() : end + close.size();
}

// The word that ends just before `at` (after skipping blanks), or "".
std::string WordBefore(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
    std::size_t begin = end;
    while (begin > 0 && IsWordChar(text[begin - 1])) --begin;
    return text.substr(begin, end - begin);
}

// Whether the '-' at `at` stands before its operand alone: not after an
// operand (a name, a number, a closing bracket), except the keywords that
// take an expression.
bool IsUnaryMinus(const std::string& text, std::size_t at) {
    std::size_t before = at;
    while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1])) != 0) --before;
    if (before == 0) return true;
    const char c = text[before - 1];
    if (c == ')' || c == ']' || c == '.') return false;
    if (!IsWordChar(c)) return true;
    const std::string word = WordBefore(text, at);
    return word == "return" || word == "case" || word == "co_return";
}

}  // namespace

std::string CodeOnly(std::string_view source) {
    std::string text(source);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        std::size_t end = i;
        if (c == '/' && next == '/') {
            end = text.find('\n', i);
            if (end == std::string::npos) end = text.size();
        } else if (c == '/' && next == '*') {
            end = text.find("*/", i + 2);
            end = end == std::string::npos ? text.size() : end + 2;
        } else if (c == '"' && i > 0 && text[i - 1] == 'R' && (i < 2 || !IsWordChar(text[i - 2]))) {
            end = RawStringEnd(text, i);
        } else if (c == '"' || (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))))) {
            // A quote after a letter or digit is a digit separator (1'000).
            end = QuotedEnd(text, i);
        }
        if (end > i) {
            Blank(text, i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return text;
}

std::vector<Declaration> Declarations(std::string_view header) {
    std::vector<Declaration> found;
    const std::string text(header);
    const std::string code = CodeOnly(text);
    const std::regex enumerator(R"((ecErr_\w+)\s*=\s*(-?\d+))");
    for (std::sregex_iterator it(code.begin(), code.end(), enumerator), end; it != end; ++it) {
        const auto at = static_cast<std::size_t>(it->position(0));
        const std::size_t lineEnd = text.find('\n', at);
        const std::string line = text.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
        found.push_back({(*it)[1], std::stoll((*it)[2]), line.find("/*") != std::string::npos});
    }
    return found;
}

std::vector<Literal> NegativeLiterals(std::string_view source) {
    std::vector<Literal> found;
    const std::string code = CodeOnly(source);
    int line = 1;
    std::size_t counted = 0;
    for (std::size_t at = code.find('-'); at != std::string::npos; at = code.find('-', at + 1)) {
        if (at > 0 && (IsWordChar(code[at - 1]) || code[at - 1] == '.')) continue;  // 1e-10, a-b
        std::size_t digits = at + 1;
        while (digits < code.size() && (code[digits] == ' ' || code[digits] == '\t')) ++digits;
        std::size_t end = digits;
        while (end < code.size() && std::isdigit(static_cast<unsigned char>(code[end])) != 0) ++end;
        if (end == digits || end - digits > 18) continue;
        if (end < code.size() && (IsWordChar(code[end]) || code[end] == '.' || code[end] == '\'')) continue;
        if (!IsUnaryMinus(code, at)) continue;
        for (; counted < at; ++counted)
            if (code[counted] == '\n') ++line;
        found.push_back({-std::stoll(code.substr(digits, end - digits)), line});
    }
    return found;
}

}  // namespace errcodes
