// The README's "Families" names the export families the shared library has,
// and only those: a user reading it finds every family and none that the
// library lacks.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace load_test {
namespace {

// The names the library exports, from its dynamic symbol table.
std::set<std::string> ExportedNames(const std::string& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only " + library;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) return names;
    char line[512];
    const std::regex symbol(R"(^[0-9a-f]+ [TW] (ec\w+)\s*$)");
    std::cmatch match;
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr)
        if (std::regex_match(line, match, symbol)) names.insert(match[1]);
    return names;
}

// The items of the section's list: a family prefix ("ecGn_", or "ecdi" for
// a family whose exports go on without an underscore, as in "ecdiGetOne")
// or a single export, as the backticked names before each item's colon.
std::vector<std::string> ListedItems(const std::string& readme) {
    std::ifstream in(readme);
    std::vector<std::string> items;
    bool inSection = false;
    const std::regex name("`(ec\\w+)`");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## ")) inSection = line == "## Families";
        if (!inSection || !line.starts_with("- ")) continue;
        const std::string head = line.substr(0, line.find(':'));
        for (std::sregex_iterator it(head.begin(), head.end(), name), end; it != end; ++it) items.push_back((*it)[1]);
    }
    return items;
}

bool Covers(const std::string& item, const std::string& name) {
    if (item.ends_with('_')) return name.starts_with(item);
    if (name == item) return true;
    // A family named without an underscore: its exports go on with a capital.
    return item.find('_') == std::string::npos && name.size() > item.size() && name.starts_with(item) &&
           std::isupper(static_cast<unsigned char>(name[item.size()]));
}

TEST(ReadMe, FamiliesNamesTheExportedFamilies) {
    const std::set<std::string> exported = ExportedNames(SDK_LIBRARY_PATH);
    ASSERT_FALSE(exported.empty()) << "no exports read from " << SDK_LIBRARY_PATH;
    const std::vector<std::string> items = ListedItems(README_PATH);
    ASSERT_FALSE(items.empty()) << "README.md has no list under \"## Families\"";

    for (const std::string& item : items) {
        bool present = false;
        for (const std::string& name : exported) present = present || Covers(item, name);
        EXPECT_TRUE(present) << item << " is listed as a family, but the library exports nothing of it";
    }
    for (const std::string& name : exported) {
        bool listed = false;
        for (const std::string& item : items) listed = listed || Covers(item, name);
        EXPECT_TRUE(listed) << name << " is exported: add a line for its family to README.md, \"Families\"";
    }
}

}  // namespace
}  // namespace load_test
