#pragma once
// A folder of ESI files in the test's own instance root, filled from the
// sample files of data/ or from texts, and the handles a test loaded, freed
// at its end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestRoot.h"
#include "VexoEcatSdk.h"

namespace esi_test {

inline const std::filesystem::path kSamples = ESI_TEST_DATA;
inline constexpr const char* kDrives = "Velmora_ServoDrives.xml";
inline constexpr const char* kIo = "Nordhuegel_IO.xml";

inline std::string Sample(const char* name) { return testing_support::ReadFile(kSamples / name); }

// Products of the sample files.
inline constexpr TEcSlvProdInfo kVs200Rev1{0x0A3C, 0x00020001, 1, 0};
inline constexpr TEcSlvProdInfo kVs200Rev2{0x0A3C, 0x00020001, 2, 0};
inline constexpr TEcSlvProdInfo kVs400{0x0A3C, 0x00040002, 0x00010000, 0};
inline constexpr TEcSlvProdInfo kDi16{1337, 4711, 0x00100000, 0};
inline constexpr TEcSlvProdInfo kDo16{1337, 4712, 0x00100000, 0};

class EsiTest : public ::testing::Test {
 protected:
    void TearDown() override {
        for (TEcXmlHandle handle : loaded_) ecXml_Unload(handle, nullptr);
    }

    std::filesystem::path Folder() const { return root_.Path() / "esi"; }
    std::string FolderText() const { return Folder().string(); }
    void Put(const std::string& name, const std::string& contents) {
        testing_support::WriteFile(Folder() / name, contents);
    }
    void PutSample(const char* name) { Put(name, Sample(name)); }

    // Loads a file of the folder; the handle is freed at the end of the test.
    TEcXmlHandle Load(const std::string& name, int* err = nullptr) {
        const TEcXmlHandle handle = ecXml_LoadByFileName(FolderText().c_str(), name.c_str(), err);
        if (handle != -1) loaded_.push_back(handle);
        return handle;
    }
    TEcXmlHandle Keep(TEcXmlHandle handle) {
        if (handle != -1) loaded_.push_back(handle);
        return handle;
    }

    // The data and an attribute of the current element.
    static std::string Data(TEcXmlHandle handle) {
        char text[512] = {};
        EXPECT_EQ(ecXml_ReadElemData(handle, text, sizeof text, nullptr), 1);
        return text;
    }
    static std::string Attr(TEcXmlHandle handle, const char* name) {
        char text[512] = {};
        EXPECT_EQ(ecXml_ReadElemAttr(handle, name, text, sizeof text, nullptr), 1);
        return text;
    }
    static std::string Tag(TEcXmlHandle handle) {
        char text[128] = {};
        ecXml_GetTagName(handle, text, sizeof text, nullptr);
        return text;
    }

    testing_support::ScopedInstanceRoot root_;
    std::vector<TEcXmlHandle> loaded_;
};

}  // namespace esi_test
