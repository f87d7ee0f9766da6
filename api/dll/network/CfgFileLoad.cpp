#include "CfgFileLoad.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "CfgCmdCodes.h"
#include "CfgFileFormat.h"
#include "CfgFileReader.h"
#include "CfgFileTarget.h"
#include "Clock.h"
#include "ErrOut.h"
#include "FileSystemUtil.h"
#include "HostTables.h"
#include "NetAlState.h"
#include "NetFlags.h"
#include "NetMarkHold.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

constexpr std::uint8_t kInitState = 1;
constexpr std::uint32_t kInitSettleMs = 100;

// Reads and sends the records after the network header. Returns 0 when all
// were sent, else the error that stops the download.
class RecordDownload {
 public:
    RecordDownload(CfgFileReader& file, int net, const TEcNetCfgHeader& header, const TEcCfgFileHeader& fileHead)
        : file_(file), net_(net), header_(header), fileHead_(fileHead) {}

    int Run() {
        if (const int e = Sections(header_.NumOSects, &ecCfg_SetOutPDOLogicSect)) return e;
        if (const int e = Sections(header_.NumISects, &ecCfg_SetInPDOLogicSect)) return e;
        if (const int e = Slaves()) return e;
        if (const int e = Maps<TEcDioChanMap>(kMapTypeDi, header_.NumDiChMap)) return e;
        if (const int e = Maps<TEcDioChanMap>(kMapTypeDo, header_.NumDoChMap)) return e;
        if (const int e = Maps<TEcAioChanMap>(kMapTypeAi, header_.NumAiChMap)) return e;
        if (const int e = Maps<TEcAioChanMap>(kMapTypeAo, header_.NumAoChMap)) return e;
        if (CfgFile::HasEscdSection(fileHead_)) return EscdItems();
        return ecErr_None;
    }

 private:
    using SectSetter = std::uint8_t (*)(int, int, TEcPdoLogicSect*, int*);

    int Sections(unsigned count, SectSetter set) {
        for (unsigned i = 0; i < count; ++i) {
            TEcPdoLogicSect sect{};
            if (!file_.Read(sect)) return ecErr_FileRead;
            int e = 0;
            if (set(net_, static_cast<int>(i), &sect, &e) == 0) return e;
        }
        return ecErr_None;
    }

    int Slaves() {
        for (unsigned i = 0; i < header_.NumSlvs; ++i) {
            TEcSlaveCfg cfg{};
            if (!file_.Read(cfg)) return ecErr_FileRead;
            if (cfg.VendId == kMbxCoEVendor) cfg.MbxCoE |= 1u;
            int e = 0;
            if (ecCfg_SetSlaveConfig(net_, i, &cfg, &e) == 0) return e;
        }
        return ecErr_None;
    }

    template <class Map>
    int Maps(std::uint8_t type, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            Map map{};
            if (!file_.Read(map)) return ecErr_FileRead;
            int e = 0;
            if (ecCfg_SetChanMap(net_, type, static_cast<int>(i), &map, sizeof map, &e) == 0) return e;
        }
        return ecErr_None;
    }

    // The ESC data section: one block per slave in slave order. An item's
    // data beyond what a command carries is read past, so that the next
    // item starts where the file has it. Refused items do not stop the
    // download (a block for a slave the header does not have is refused).
    int EscdItems() {
        std::uint32_t reserved = 0;
        std::int32_t numBlocks = 0;
        if (!file_.Read(reserved) || !file_.Skip(CfgFile::kEscdSkipAfterWord) || !file_.Read(numBlocks) ||
            !file_.Skip(CfgFile::kEscdSkipAfterCount))
            return ecErr_FileRead;
        TEcEscdItem item{};
        for (std::int32_t b = 0; b < numBlocks; ++b) {
            std::uint16_t numItems = 0;
            if (!file_.Skip(CfgFile::kEscdBlockSkip) || !file_.Read(numItems)) return ecErr_FileRead;
            for (unsigned k = 0; k < numItems; ++k) {
                // An item announces at least one data byte; a size of 0 counts as a short read.
                if (!file_.Read(item.DataType) || !file_.Read(item.DataSize) || item.DataSize == 0)
                    return ecErr_FileRead;
                const std::size_t kept = std::min<std::size_t>(item.DataSize, VEXO_ESCD_MAX_DATA);
                if (!file_.Read(item.Data, kept) || !file_.Skip(item.DataSize - kept)) return ecErr_FileRead;
                item.DataSize = static_cast<std::uint16_t>(kept);
                ecCfg_SetEscdItem(net_, static_cast<std::uint32_t>(b), &item, nullptr);
            }
        }
        return ecErr_None;
    }

    CfgFileReader& file_;
    const int net_;
    const TEcNetCfgHeader& header_;
    const TEcCfgFileHeader& fileHead_;
};

// Closes what a load left open, on every way out after the file was found.
class LoadCleanup {
 public:
    explicit LoadCleanup(int net) : net_(net) {}
    LoadCleanup(const LoadCleanup&) = delete;
    LoadCleanup& operator=(const LoadCleanup&) = delete;

    void RememberStartState(std::uint8_t state) { startState_ = state; }
    // This download opened the board's configuration (ecCfg_Start): it
    // takes the download mark, and until Finished the clean-up closes both.
    // The mark is this download's own: another download of the network
    // keeps its mark set until it ends, and the driver gives the mark back
    // should this process end in the middle.
    void Started() {
        mark_.emplace(net_, NetFlags::CfgFileLoading, NetMarkHold::Kind::Shared);
        started_ = true;
    }
    void Finished() { started_ = false; }
    // The tables are built: the download is over.
    void EndMark() { mark_.reset(); }

    // Returns the error of the last request it made (0 when it made none).
    int Run() {
        int error = 0;
        if (started_) {
            // The board holds a partial configuration: close it and take what it has.
            ecCfg_End(net_, 1, &error);
            _ecCfg_BuildHostTables(net_);
            EndMark();
        }
        error = 0;
        if (startState_ > kInitState) ecNet_SetAlState(net_, kInitState, &error);
        return error;
    }

 private:
    const int net_;
    std::uint8_t startState_ = 0;
    bool started_ = false;
    std::optional<NetMarkHold> mark_;
};

// Reads the file's head and checks that the file is for the network as the
// boards are numbered now; the error, or 0.
int ReadFileHead(CfgFileReader& file, int net, TEcCfgFileHeader& fileHead) {
    if (!file.IsOpen() || !file.Read(fileHead)) return ecErr_FileRead;
    if (WdmMgr().IsBoardNumAddressing()) {
        if (fileHead.BrdNoMode == 0) return ecErr_CfgFileNotForBoardNum;
        if (fileHead.BrdNetIdx != net) return ecErr_BadNet;
    }
    return ecErr_None;
}

// The steps of a load after the file was found; the error that stops it, or 0.
int LoadSteps(CfgFileReader& file, int net, LoadCleanup& cleanup, int* err) {
    TEcCfgFileHeader fileHead{};
    if (const int e = ReadFileHead(file, net, fileHead)) return e;

    const std::uint8_t startState = _ecNet_GetAlState(net, err);
    cleanup.RememberStartState(startState);
    if (startState > kInitState) {
        int e = 0;
        if (ecNet_SetAlState(net, kInitState, &e) == 0) return e;
        win::Sleep(kInitSettleMs);
    }

    TEcNetCfgHeader header{};
    if (!file.Read(header)) return ecErr_FileRead;
    if (header.NumSlvs == 0) {
        // Nothing to download: the board keeps its configuration, the tables follow it.
        _ecCfg_BuildHostTables(net);
        return ecErr_None;
    }

    int e = 0;
    if (ecCfg_Start(net, 0, &e) == 0) return e;
    cleanup.Started();
    if (ecCfg_SetNetConfig(net, &header, &e) == 0) return e;
    if (const int stop = RecordDownload(file, net, header, fileHead).Run()) return stop;
    if (ecCfg_End(net, 1, &e) == 0) return e;
    cleanup.Finished();
    _ecCfg_BuildHostTables(net);
    cleanup.EndMark();
    return ecErr_None;
}

}  // namespace

std::uint8_t _ecCfgFile_Load(const char* path, int devIdx, int netInDev, int* err) {
    int net = 0;
    if (const int code = FindCfgFileNet(devIdx, netInDev, net)) {
        SetErr(err, code);
        return 0;
    }
    if (path == nullptr || !_ecUtl_FileExists(path)) {
        SetErr(err, ecErr_FileNotFound);
        return 0;
    }

    LoadCleanup cleanup(net);
    int stop = 0;
    {
        CfgFileReader file(path);
        stop = LoadSteps(file, net, cleanup, err);
    }  // the file is closed before the clean-up talks to the board
    const int cleanupErr = cleanup.Run();
    if (stop != 0) {
        SetErr(err, stop);
        return 0;
    }
    SetErr(err, cleanupErr);
    return 1;
}

bool _ecCfgFile_ConfiguresSlaves(const char* path, int net) {
    if (path == nullptr || !_ecUtl_FileExists(path)) return false;
    CfgFileReader file(path);
    TEcCfgFileHeader fileHead{};
    TEcNetCfgHeader header{};
    return ReadFileHead(file, net, fileHead) == ecErr_None && file.Read(header) && header.NumSlvs != 0;
}

}  // namespace vexo
