// Comparison of a saved configuration file with the board's configuration.

#include <cstring>

#include "CfgCmdCodes.h"
#include "CfgFileLoad.h"
#include "CfgFileReader.h"
#include "CfgFileTarget.h"
#include "ErrOut.h"
#include "FileSystemUtil.h"
#include "VexoEcatSdk.h"

namespace vexo {
namespace {

// Compares the whole memory of two records, padding and reserved fields included, so a single
// differing bit anywhere counts as a difference.
template <class Record>
bool SameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, sizeof(Record)) == 0;
}

// Compares the file's records with the board's, in file order, with the
// counts of the board's header. 0 when all agree, else the error.
class RecordCompare {
 public:
    RecordCompare(CfgFileReader& file, int net, const TEcNetCfgHeader& counts)
        : file_(file), net_(net), counts_(counts) {}

    // The reader only moves forward, so each call starts where the previous one stopped. Swapping
    // two of them would compare bytes of one record kind with another. The first nonzero code ends
    // the comparison.
    int Run() {
        if (const int e = Sections(counts_.NumOSects, &ecCfg_GetOutPDOLogicSect)) return e;
        if (const int e = Sections(counts_.NumISects, &ecCfg_GetInPDOLogicSect)) return e;
        if (const int e = Slaves()) return e;
        if (const int e = Maps<TEcDioChanMap>(kMapTypeDi, counts_.NumDiChMap)) return e;
        if (const int e = Maps<TEcDioChanMap>(kMapTypeDo, counts_.NumDoChMap)) return e;
        if (const int e = Maps<TEcAioChanMap>(kMapTypeAi, counts_.NumAiChMap)) return e;
        return Maps<TEcAioChanMap>(kMapTypeAo, counts_.NumAoChMap);
    }

 private:
    using SectGetter = std::uint8_t (*)(int, int, TEcPdoLogicSect*, int*);

    // Output and input sections share one record type and getter signature, so the getter passed
    // in is all that tells them apart. The file is read first: a file cut short gives
    // ecErr_FileRead without a board request for that record.
    int Sections(unsigned count, SectGetter get) {
        for (unsigned i = 0; i < count; ++i) {
            TEcPdoLogicSect fromFile{}, fromBoard{};
            if (!file_.Read(fromFile)) return ecErr_FileRead;
            int e = 0;
            if (get(net_, static_cast<int>(i), &fromBoard, &e) == 0) return e;
            if (!SameBytes(fromFile, fromBoard)) return ecErr_CfgMismatch;
        }
        return ecErr_None;
    }

    int Slaves() {
        for (unsigned i = 0; i < counts_.NumSlvs; ++i) {
            TEcSlaveCfg fromFile{}, fromBoard{};
            if (!file_.Read(fromFile)) return ecErr_FileRead;
            int e = 0;
            if (ecCfg_GetSlaveConfig(net_, i, &fromBoard, &e) == 0) return e;
            if (!SameBytes(fromFile, fromBoard)) return ecErr_CfgMismatch;
        }
        return ecErr_None;
    }

    // Map has to be the record that belongs to type, because its size decides both how far the
    // file advances and the buffer size given to the getter.
    template <class Map>
    int Maps(std::uint8_t type, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            Map fromFile{}, fromBoard{};
            if (!file_.Read(fromFile)) return ecErr_FileRead;
            int e = 0;
            if (ecCfg_GetChanMap(net_, type, static_cast<int>(i), &fromBoard, sizeof fromBoard, &e) == 0) return e;
            if (!SameBytes(fromFile, fromBoard)) return ecErr_CfgMismatch;
        }
        return ecErr_None;
    }

    // Reader and counts are held by reference and must outlive this object; in VerifySteps both
    // are locals that do.
    CfgFileReader& file_;
    const int net_;
    const TEcNetCfgHeader& counts_;
};

// Resolves the network before looking at the path, so a bad device or network number is reported
// even when the file is missing as well.
int VerifySteps(const char* path, int devIdx, int netInDev) {
    int net = 0;
    if (const int code = FindCfgFileNet(devIdx, netInDev, net)) return code;
    if (path == nullptr || !_ecUtl_FileExists(path)) return ecErr_FileNotFound;
    CfgFileReader file(path);
    if (!file.IsOpen()) return ecErr_FileRead;
    TEcCfgFileHeader fileHead{};
    TEcNetCfgHeader fromFile{};
    // The file head is read to bring the reader to the network header that follows it.
    if (!file.Read(fileHead) || !file.Read(fromFile)) return ecErr_FileRead;

    TEcNetCfgHeader fromBoard{};
    int e = 0;
    if (ecCfg_GetNetConfig(net, &fromBoard, &e) == 0) return e;
    // Equal headers also mean equal counts, which lets RecordCompare walk the file by the board's
    // counts. With 2 output sections in the file and 3 on the board, the third read would
    // otherwise take bytes of the next record kind.
    if (!SameBytes(fromFile, fromBoard)) return ecErr_CfgMismatch;
    return RecordCompare(file, net, fromBoard).Run();
}

}  // namespace

std::uint8_t _ecCfgFile_Verify(const char* path, int devIdx, int netInDev, int* err) {
    const int code = VerifySteps(path, devIdx, netInDev);
    // Runs on success too, where it stores 0.
    SetErr(err, code);
    return code == ecErr_None ? 1 : 0;
}

}  // namespace vexo
