// The distributed-clock machinery on work records alone: the port order,
// the even spread of a measured total, redundancy lines, the reverse-
// connection warning and a chain of slaves connected in reverse below a
// junction.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "network/DcMeasure.h"
#include "network/ReverseConnections.h"

namespace dc_test {
namespace {

using vexo::TEcDcSlvWork;
using vexo::TEcDcTopo;

// A record whose open ports saw the frame at the given times (0: open, no
// frame); every other port closed.
struct PortSeen {
    int port;
    std::uint32_t time;
};
// Resets every port first, so one record can be wired again between checks, but leaves the
// Neighbour links as they are. OpenPorts counts all listed ports, ActivePorts just those with a
// time: {{0, 500}, {3, 200}, {1, 200}, {2, 0}} gives 4 and 3.
void Wire(TEcDcSlvWork& slave, std::initializer_list<PortSeen> open) {
    for (auto& port : slave.Ports) {
        port.LoopClosed = 1;
        port.RecvTime = 0;
    }
    slave.OpenPorts = 0;
    slave.ActivePorts = 0;
    for (const PortSeen& seen : open) {
        slave.Ports[seen.port].LoopClosed = 0;
        slave.Ports[seen.port].RecvTime = seen.time;
        ++slave.OpenPorts;
        slave.ActivePorts += seen.time != 0 ? 1 : 0;
    }
}

TEST(DcMachinery, PortOrderFollowsZeroThreeOneTwo) {
    TEcDcSlvWork slave;
    Wire(slave, {{0, 500}, {3, 200}, {1, 200}, {2, 0}});
    // Port 3 comes before port 1 in the port order, yet the tie goes to 1, so the number decides
    // here. Port 2's time of 0 means no frame and does not win as the smallest.
    EXPECT_EQ(vexo::_ecNet_DC_EntryPort(slave), 1) << "the earliest time; the lower port of two equal ones";
    Wire(slave, {{0, 900}, {3, 700}});
    EXPECT_EQ(vexo::_ecNet_DC_EntryPort(slave), 3);
    Wire(slave, {{1, 0}});
    EXPECT_EQ(vexo::_ecNet_DC_EntryPort(slave), 0) << "no time at all";

    TEcDcSlvWork other;
    // Port 2 is closed at this point and is still found below: these searches go by Neighbour, not
    // by the loop state.
    slave.Ports[1].Neighbour = &other;
    slave.Ports[2].Neighbour = &other;
    struct Case {
        int port, nextLinked, prevLinked;
    };
    // The search wraps around the order 0, 3, 1, 2. Forward from 2 it passes 0 and 3, which have
    // no neighbour, and stops at 1; backward from 0 it wraps straight to 2. Port 4 stands for no
    // port and yields 4 forward and 0 backward.
    const Case cases[] = {{0, 1, 2}, {3, 1, 2}, {1, 2, 2}, {2, 1, 1}, {4, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(vexo::_ecNet_DC_NextLinkedPort(slave, c.port), c.nextLinked);
        EXPECT_EQ(vexo::_ecNet_DC_PrevLinkedPort(slave, c.port), c.prevLinked);
    }
    slave.Ports[1].Neighbour = nullptr;
    EXPECT_EQ(vexo::_ecNet_DC_NextLinkedPort(slave, 2), 4) << "back at the port itself";
    EXPECT_EQ(vexo::_ecNet_DC_PrevLinkedPort(slave, 2), 0) << "none: port 0";

    Wire(slave, {{1, 10}});
    EXPECT_EQ(vexo::_ecNet_DC_NextOpenPort(slave, 0), 1);
    // Port 2 follows port 1 and still has its neighbour, but it is closed and so passed over.
    // Unlike the linked search, this one may return the port it started from.
    EXPECT_EQ(vexo::_ecNet_DC_NextOpenPort(slave, 1), 1) << "the port itself last";
    Wire(slave, {});
    // With every port closed there is nothing to return, so the result is 4.
    EXPECT_EQ(vexo::_ecNet_DC_NextOpenPort(slave, 2), 4);
}

TEST(DcMachinery, TheEvenSpreadTotalComesFromTheFirstSlavesReturnTime) {
    // On an open line the total is the round trip less one share of it per link: with 5 slaves,
    // 8000 - 8000 / 4 = 6000, and with 3 slaves, 8000 - 8000 / 2 = 4000. Cases without a usable
    // round trip, or with a single slave, expect 0.
    struct Case {
        const char* name;
        std::uint32_t slaves;
        std::initializer_list<PortSeen> first;
        std::uint32_t total;
    };
    const Case cases[] = {
        {"a line: half the round trip", 5, {{0, 1000}, {1, 9000}}, 4000},
        {"back on port 2, port 1 open: an open line", 5, {{0, 1000}, {1, 0}, {2, 9000}}, 8000 - 2000},
        {"back on port 2, port 1 closed", 5, {{0, 1000}, {2, 9000}}, 4000},
        {"back on both: port 2's time, open", 3, {{0, 1000}, {1, 5000}, {2, 9000}}, 8000 - 4000},
        {"never back", 5, {{0, 1000}, {1, 0}}, 0},
        {"no time on port 0", 5, {{0, 0}, {1, 9000}}, 0},
        {"back before it left", 5, {{0, 9000}, {1, 1000}}, 0},
        {"a single slave", 1, {{0, 1000}, {1, 9000}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEcDcTopo topo(c.slaves);
        // The other records stay unwired: the total needs just the first slave's times and the
        // number of slaves.
        Wire(topo.Slaves[0], c.first);
        EXPECT_EQ(vexo::_ecNet_DC_EvenSpreadTotal(topo), c.total);
    }
}

TEST(DcMachinery, RedundancyLinesAreRunsOfSlavesWithAnOpenPortAndNoFrame) {
    TEcDcTopo topo(6);
    // Slaves 1 and 2 are neighbours in the list and both have an open port without frame, so they
    // form one line. Slaves 3 and 4 saw the frame on every open port and end it, which leaves
    // slave 5 as a line of its own.
    Wire(topo.Slaves[0], {{0, 10}, {1, 90}});
    Wire(topo.Slaves[1], {{0, 20}, {1, 0}, {3, 0}});  // open ports 3 and 1 without frame
    Wire(topo.Slaves[2], {{0, 30}, {2, 0}});
    Wire(topo.Slaves[3], {{0, 40}, {1, 80}});
    Wire(topo.Slaves[4], {{0, 50}, {1, 60}});
    Wire(topo.Slaves[5], {{0, 55}, {3, 0}});
    vexo::DcLineList lines;
    ASSERT_EQ(vexo::_ecNet_DC_FindRedundLines(topo, lines), 2);
    const vexo::TEcDcRedLine* first = lines.At(0);
    EXPECT_EQ(first->First, &topo.Slaves[1]);
    EXPECT_EQ(vexo::_ecUtl_ListGetCount(&first->Slaves), 2);
    EXPECT_EQ(first->OpenPort, 3) << "the highest open port without frame";
    EXPECT_EQ(first->PairedPort, 1);
    EXPECT_EQ(first->LastOpenPort, 2) << "the last slave's lowest";
    EXPECT_EQ(first->RecvTime0, 20u);
    const vexo::TEcDcRedLine* second = lines.At(1);
    EXPECT_EQ(second->First, &topo.Slaves[5]);
    // Port 1 of slave 5 is closed, so PairedPort need not name an open port.
    EXPECT_EQ(second->PairedPort, 1);
    // A line of one slave has the same record at both ends, so port 3 is the last open port too.
    EXPECT_EQ(second->LastOpenPort, 3);
    // Finding again starts from an empty list.
    EXPECT_EQ(vexo::_ecNet_DC_FindRedundLines(topo, lines), 2);
}

TEST(DcMachinery, TheWarningListsFourSlavesALine) {
    TEcDcTopo topo(6);
    // The text shows address and position together, so slave 3 appears as 0x1004(3).
    for (auto& slave : topo.Slaves) slave.StaAddr = static_cast<std::uint16_t>(0x1001 + slave.Position);
    topo.Slaves[3].Reversed = 1;
    EXPECT_EQ(vexo::_ecNet_ReverseConnectionText(topo), "Reverse connection is detected!\n[0x1004(3)]");
    // Slave 4 stays unmarked to leave a gap. Entries follow the positions, not the order of
    // marking, and the break after the fourth comes before the comma, so the second line begins
    // with one.
    for (int slave : {0, 1, 2, 5}) topo.Slaves[static_cast<std::size_t>(slave)].Reversed = 1;
    EXPECT_EQ(vexo::_ecNet_ReverseConnectionText(topo),
              "Reverse connections are detected!\n[0x1001(0)], [0x1002(1)], [0x1003(2)], [0x1004(3)]\n, [0x1006(5)]");
    // With no slave marked even the heading is left out.
    for (auto& slave : topo.Slaves) slave.Reversed = 0;
    EXPECT_EQ(vexo::_ecNet_ReverseConnectionText(topo), "");
}

TEST(DcMachinery, AChainConnectedInReverseBelowAJunctionHangsOnItsLastSlave) {
    // J has three open ports; behind its port 3 come B and C, both entered
    // through port 1 (a chain connected in reverse), then D in order.
    TEcDcTopo topo(4);
    // J is entered through port 0, its earliest time. In port order its branches are then port 3
    // and port 1.
    Wire(topo.Slaves[0], {{0, 100}, {3, 200}, {1, 900}});
    // Port 1 saw the frame at 300, before port 0 at 400, which makes this slave reversed; the next
    // one is wired the same way with 500 and 600.
    Wire(topo.Slaves[1], {{1, 300}, {0, 400}});
    Wire(topo.Slaves[2], {{1, 500}, {0, 600}});
    // Entered through port 0, this slave ends the reversed chain and goes to the junction's next
    // free branch.
    Wire(topo.Slaves[3], {{0, 700}});
    vexo::_ecNet_DC_BuildTopologyFromRoot(topo);
    EXPECT_EQ(topo.Root, &topo.Slaves[0]);
    // The link skips B, the first slave found behind the port, and goes to C at index 2.
    EXPECT_EQ(topo.Slaves[0].Ports[3].Neighbour, &topo.Slaves[2]) << "the chain's last slave";
    EXPECT_EQ(topo.Slaves[2].Ports[1].Neighbour, &topo.Slaves[0]) << "its entry port leads back to the junction";
    EXPECT_EQ(topo.Slaves[0].Ports[1].Neighbour, &topo.Slaves[3]) << "the walk goes on in order after the chain";
    EXPECT_EQ(topo.ChainCounter, 0) << "the chain is over once the walk is back";
}

}  // namespace
}  // namespace dc_test
