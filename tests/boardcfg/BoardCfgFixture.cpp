/*
 * Configures a network through the ecCfg_ calls and turns the outcome, on the board and in the
 * library's context, into bytes that tests compare for equality. ConfigureByCalls feeds a
 * VxcNetwork between a start and an end call; the other two methods only read, one from the
 * simulated board and one from the context. Two ways of configuring compare equal only if the
 * bytes depend on the configuration alone, so bits that change while the network runs are masked
 * out.
 */
#include "BoardCfgFixture.h"

#include "EcmAxisInfo.h"
#include "EcSlvEntry.h"

namespace boardcfg_test {

// The ASSERT macros return from this function alone, so it has to stay void, and the calling test
// goes on after a failure.
void BoardCfgTest::ConfigureByCalls(int net, sim::VxcNetwork file, bool buildTables) {
    int err = 0;
    ASSERT_EQ(ecCfg_Start(net, 0, &err), 1) << err;
    TEcNetCfgHeader header = file.Header();
    ASSERT_EQ(ecCfg_SetNetConfig(net, &header, &err), 1) << err;
    for (std::size_t i = 0; i < file.outSections.size(); ++i)
        ASSERT_EQ(ecCfg_SetOutPDOLogicSect(net, static_cast<int>(i), &file.outSections[i], &err), 1) << err;
    for (std::size_t i = 0; i < file.inSections.size(); ++i)
        ASSERT_EQ(ecCfg_SetInPDOLogicSect(net, static_cast<int>(i), &file.inSections[i], &err), 1) << err;
    for (std::size_t i = 0; i < file.slaves.size(); ++i)
        ASSERT_EQ(ecCfg_SetSlaveConfig(net, static_cast<std::uint32_t>(i), &file.slaves[i], &err), 1) << err;
    // The type number, 0 to 3, tells the call which kind of map it gets, and the size goes along
    // because digital and analog records differ in length.
    const auto maps = [&](std::uint8_t type, auto& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            ASSERT_EQ(ecCfg_SetChanMap(net, type, static_cast<int>(i), &list[i], sizeof list[i], &err), 1) << err;
    };
    maps(0, file.diMaps);
    maps(1, file.doMaps);
    maps(2, file.aiMaps);
    maps(3, file.aoMaps);
    for (std::size_t b = 0; b < file.escdBlocks.size(); ++b) {
        for (const sim::VxcEscdItem& spec : file.escdBlocks[b]) {
            // make_unique zeroes the item, so the bytes behind short data are 0. The data must fit
            // item->Data; DataSize follows from the data, and a size given in the spec is not
            // used.
            auto item = std::make_unique<TEcEscdItem>();
            item->DataType = spec.dataType;
            item->DataSize = static_cast<std::uint16_t>(spec.data.size());
            std::memcpy(item->Data, spec.data.data(), spec.data.size());
            ASSERT_EQ(ecCfg_SetEscdItem(net, static_cast<std::uint32_t>(b), item.get(), &err), 1) << err;
        }
    }
    ASSERT_EQ(ecCfg_End(net, 1, &err), 1) << err;
    // LoadedDevices passes false because its house-keeping thread builds the tables itself.
    if (buildTables) vexo::_ecCfg_BuildHostTables(net);
}

Bytes BoardCfgTest::BoardConfiguration(int network) {
    return Board().Network(network).Inspect([](sim::NetworkView view) {
        Bytes bytes;
        const TEcNetCfgHeader& header = view.config.Header();
        Append(bytes, header);
        // The header's counts bound every list, so entries beyond them stay out of the comparison.
        for (std::size_t i = 0; i < header.NumOSects; ++i) Append(bytes, *view.config.Section(true, i));
        for (std::size_t i = 0; i < header.NumISects; ++i) Append(bytes, *view.config.Section(false, i));
        for (std::size_t i = 0; i < header.NumSlvs; ++i) Append(bytes, *view.config.Slave(i));
        const std::uint16_t counts[] = {header.NumDiChMap, header.NumDoChMap, header.NumAiChMap, header.NumAoChMap};
        for (std::uint8_t type = 0; type < 4; ++type) {
            for (std::size_t i = 0; i < counts[type]; ++i) {
                const auto map = *view.config.ChanMap(type, i);
                bytes.insert(bytes.end(), map.begin(), map.end());
            }
        }
        for (std::size_t slave = 0; slave < header.NumSlvs; ++slave) {
            for (const sim::EscdItem& item : view.config.EscdItems(slave)) {
                Append(bytes, item.dataType);
                Append(bytes, item.dataSize);
                bytes.insert(bytes.end(), item.data.begin(), item.data.end());
            }
        }
        return bytes;
    });
}

Bytes BoardCfgTest::HostTables(int net) {
    const WdmNetCtxt& ctxt = Ctxt(net);
    Bytes bytes;
    Append(bytes, ctxt.CycTime);
    Append(bytes, ctxt.NumSlvs);
    Append(bytes, ctxt.NumISects);
    Append(bytes, ctxt.NumOSects);
    Append(bytes, ctxt.InPDOSect);
    Append(bytes, ctxt.OutPDOSect);
    constexpr std::uint32_t kConfigBits = 0x7u | vexo::SlvInfo::NumAxes.mask() | 0xFFFF0000u;
    for (std::size_t i = 0; i < ctxt.NumSlvs; ++i) {
        // Masked in a copy, so the live table keeps its state bits.
        TEcSlvEntry entry = ctxt.SlvTbl[i];
        entry.Info &= kConfigBits;
        Append(bytes, entry);
    }
    Append(bytes, ctxt.DiChMap);
    Append(bytes, ctxt.DoChMap);
    Append(bytes, ctxt.AiChMap);
    Append(bytes, ctxt.AoChMap);
    constexpr std::uint32_t kAxisBits =
        vexo::AxisFlags::kConfigured | vexo::AxisFlags::StsRecType.mask() | vexo::AxisFlags::SubAxis.mask();
    // Runs over the whole table rather than NumAxes entries, so an axis left configured from
    // before shows as a difference.
    for (const TEcmAxisInfo& axis : ctxt.AxisTbl) {
        Append(bytes, axis.Flags & kAxisBits);
        Append(bytes, axis.StsOfs);
        Append(bytes, axis.SlvIdx);
        Append(bytes, axis.UnitDist);
        Append(bytes, axis.UnitSpeed);
    }
    Append(bytes, ctxt.NumAxes);
    Append(bytes, ctxt.AxisObjStride);
    // Cycling shares this word and changes with the running network, so only the configuration
    // bits are compared.
    Append(bytes, ctxt.NetFlags & (vexo::NetFlags::HostTablesBuilt | vexo::NetFlags::CfgFileLoading |
                                   vexo::NetFlags::CfgStarted));
    return bytes;
}

}  // namespace boardcfg_test
