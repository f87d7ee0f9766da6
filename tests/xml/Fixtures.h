#pragma once
// Small documents shaped like the files the library reads.

namespace xml_fixtures {

// A device description: vendor names in two languages, two devices.
inline constexpr const char* kDeviceDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- device description -->
<EtherCATInfo Version="1.2">
  <Vendor>
    <Id>#x00000539</Id>
    <Name LcId="1031">Beispiel GmbH</Name>
    <Name LcId="1033">Example Inc.</Name>
  </Vendor>
  <Descriptions>
    <Groups><Group><Type>Drives</Type></Group></Groups>
    <Devices>
      <Device Physics="YY">
        <Type ProductCode="#x00001000" RevisionNo="#x00000001">Drive A</Type>
        <Name LcId="1033"><![CDATA[Drive <A>]]></Name>
        <GroupType>Drives</GroupType>
      </Device>
      <Device Physics="YYY">
        <Type ProductCode="#x00002000" RevisionNo="#x00000002">Drive B</Type>
        <Name LcId="1033">Drive &amp; B</Name>
        <URL>http://example.invalid/b</URL>
        <GroupType>Drives</GroupType>
      </Device>
    </Devices>
  </Descriptions>
</EtherCATInfo>
)";

// A motion parameter file: two devices, the second the EtherCAT one, with
// two axes.
inline constexpr const char* kMotionParameters = R"(<?xml version="1.0"?>
<Devices>
  <Device Type="Other" ID="0"/>
  <Device Type="EtherCAT" ID="0">
    <Motions>
      <Motion>
        <AxisInfo>
          <Axis ID="0">
            <UnitDistance>1000</UnitDistance>
            <Comment>between</Comment>
            <UnitSpeed>2000.5</UnitSpeed>
          </Axis>
          <Axis>
            <UnitDistance>10</UnitDistance>
          </Axis>
          <Axis ID="2">
            <UnitDistance>3</UnitDistance>
            <UnitSpeed>4</UnitSpeed>
          </Axis>
        </AxisInfo>
      </Motion>
    </Motions>
  </Device>
</Devices>
)";

// A 2-D position-correction file (CR LF line ends inside the table).
inline constexpr const char* kPositionCorrection2D =
    "<PC-2D>\r\n"
    "  <Header>\r\n"
    "    <TargetAxis StartPos=\"-1.5\" StepSize=\"0.25\" StepCount=\"2\">ignored</TargetAxis>\r\n"
    "    <Note/>\r\n"
    "    <ReferAxis StartPos=\"10\" StepSize=\"1\" StepCount=\"3.9\"> 3 </ReferAxis>\r\n"
    "  </Header>\r\n"
    "  <Table>\r\n1, 2\r\n3,4\r\n</Table>\r\n"
    "</PC-2D>\r\n";

}  // namespace xml_fixtures
