// Every code the library, the driver and the board can report is declared,
// with its meaning, in the public header VexoEcatErrCode.h. The codes are
// gathered from the sources that produce them: each negative number their
// code holds, the named results of the board and of the shared records
// included, since those are written as numbers where they are defined.
// A new code returned anywhere there fails this test until it is declared.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorCodeScan.h"

namespace errcodes {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = VEXO_SOURCE_DIR;
const fs::path kHeader = kSourceDir / "api/include/VexoEcatErrCode.h";

// Where codes come from: the library, the records it shares with the
// driver, the driver and its host, and the board's firmware (its command
// answers), motion engine (the motion states of the status records) and
// hardware. Left out: the board's descriptions of the machine and the
// slave models, whose negative numbers are positions and value ranges; a
// slave's own codes (AL status, SDO aborts) are positive and reach an
// application only as the firmware's results.
const std::vector<fs::path> kCodeSources = {"api/dll",  "api/driver",     "api/common",  "host",
                                            "board/firmware", "board/motion", "board/hw"};

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Use {
    fs::path file;
    int line;
};

// Each negative number of the sources with where it is used.
std::map<std::int64_t, std::vector<Use>> CodesOfTheSources(std::size_t& files) {
    std::map<std::int64_t, std::vector<Use>> codes;
    files = 0;
    for (const fs::path& folder : kCodeSources) {
        for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / folder)) {
            const fs::path& file = entry.path();
            if (!entry.is_regular_file() || (file.extension() != ".cpp" && file.extension() != ".h")) continue;
            ++files;
            for (const Literal& literal : NegativeLiterals(ReadAll(file)))
                codes[literal.value].push_back({fs::relative(file, kSourceDir), literal.line});
        }
    }
    return codes;
}

std::set<std::int64_t> DeclaredValues() {
    std::set<std::int64_t> values;
    for (const Declaration& d : Declarations(ReadAll(kHeader))) values.insert(d.value);
    return values;
}

TEST(ErrorCodes, EveryCodeTheSourcesCanReturnIsDeclaredInThePublicHeader) {
    std::size_t files = 0;
    const auto codes = CodesOfTheSources(files);
    const std::set<std::int64_t> declared = DeclaredValues();
    ASSERT_GT(files, 300u) << "the sources were not found under " << kSourceDir;
    // The gathering reaches the board's results and the motion states.
    ASSERT_TRUE(codes.contains(-21204) && codes.contains(-21110) && codes.contains(-4));

    std::ostringstream undeclared;
    for (const auto& [value, uses] : codes) {
        if (declared.contains(value)) continue;
        undeclared << value << " (";
        for (std::size_t k = 0; k < uses.size(); ++k)
            undeclared << (k == 0 ? "" : ", ") << uses[k].file.string() << ":" << uses[k].line;
        undeclared << ")\n";
    }
    EXPECT_EQ(undeclared.str(), "") << "codes the sources hold and " << kHeader.filename().string()
                                    << " does not declare; declare each with its meaning";
}

TEST(ErrorCodes, EachDeclarationHasItsOwnNameAndSaysWhatItMeans) {
    const std::vector<Declaration> declarations = Declarations(ReadAll(kHeader));
    ASSERT_GT(declarations.size(), 50u);
    std::set<std::string> names;
    for (const Declaration& d : declarations) {
        EXPECT_TRUE(names.insert(d.name).second) << d.name << " is declared twice";
        EXPECT_LE(d.value, 0) << d.name;
        if (d.value != 0) {
            EXPECT_TRUE(d.explained) << d.name << " has no comment saying what it means";
        }
    }
}

TEST(ErrorCodeScan, TakesTheNegativeNumbersOfTheCodeOnly) {
    struct Case {
        const char* text;
        std::vector<std::int64_t> values;
    };
    const Case cases[] = {
        {"return Refuse(-21999);", {-21999}},
        {"inline constexpr std::int32_t kFull = -21012;", {-21012}},
        {"return -5;\ncase -7: break;\nf(x,-60, - 61)", {-5, -7, -60, -61}},
        {"int y = a - 3; int z = f(b) -4; int w = v[1]-2;", {}},
        {"double d = 1e-10 + -2.5 - .5; float f = -10.0f;", {}},
        {"auto h = -0x06020000; auto s = 1'000 - 2;", {}},
        {"// -21999\n/* -21998\n -21997 */ \"-42\" '-' R\"x(-43)x\"", {}},
        {"p->q; --i; i--; x = -2147483647 - 1;", {-2147483647}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> values;
        for (const Literal& literal : NegativeLiterals(c.text)) values.push_back(literal.value);
        EXPECT_EQ(values, c.values) << c.text;
    }
    const std::vector<Literal> lines = NegativeLiterals("a;\n/* b\n c */\n x = -9;\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, 4);
}

TEST(ErrorCodeScan, ReadsEachEnumeratorWithWhetherItIsExplained) {
    const std::vector<Declaration> found = Declarations(
        "typedef enum T {\n"
        "    ecErr_None = 0,\n"
        "    ecErr_A = -5,   /* the meaning */\n"
        "    /* ecErr_Commented = -6, */\n"
        "    ecErr_B = -21010\n"
        "} T;\n");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[1].name, "ecErr_A");
    EXPECT_EQ(found[1].value, -5);
    EXPECT_TRUE(found[1].explained);
    EXPECT_EQ(found[2].value, -21010);
    EXPECT_FALSE(found[2].explained);
}

}  // namespace
}  // namespace errcodes
