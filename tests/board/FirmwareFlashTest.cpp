// The board's flash for its firmware image, through commands 500 and 501 as
// the driver posts them: writing an image chunk by chunk, committing it with
// its information block, reading it back, and what a half-written image, a
// firmware restart and the test script's faults leave.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "CommandClient.h"
#include "EcFwPackets.h"
#include "firmware/BoardResults.h"
#include "NetworkFixture.h"

namespace sim {
namespace {

using test::Bytes;
using test::CommandClient;
using test::Pattern;
using test::RecordOf;
using vexo::TEcFwDnldPacket;
using vexo::TEcFwUpldPacket;

// Builds an information block that the flash accepts if size equals the number of bytes written
// before it. Day is the fourth field of the date, after the weekday, so a mix-up of the two would
// show when the block is read back.
TEcFwFileInfo InfoFor(std::size_t size) {
  TEcFwFileInfo info{};
  info.Magic = ecFwFileInfo_Magic;
  info.ByteCount = static_cast<std::uint32_t>(size);
  info.FileDate = {2024, 2, 4, 29, 23, 59, 58, 0};
  return info;
}

// Drives the flash through the driver's download and upload commands, and reaches past them with
// Flash() to look at the stored image or to set a fault. The client takes the network's driver, so
// net_ has to stay declared before client_.
class FirmwareFlashTest : public ::testing::Test {
 protected:
  FirmwareFlashTest() : net_(BoardDescription{}), client_(net_.driver) {}

  FirmwareFlash& Flash() { return net_.board.Flash(); }

  // The count is given apart from the data so that a test can claim a size that does not fit. The
  // copy is cut to the packet's data field, so a longer image may be passed whole and only its
  // beginning is sent.
  test::Reply SendChunk(std::uint8_t phase, std::span<const std::uint8_t> data, std::uint16_t count) {
    TEcFwDnldPacket packet{};
    packet.Phase = phase;
    packet.Count = count;
    std::memcpy(packet.Data, data.data(), std::min(data.size(), sizeof packet.Data));
    return client_.SendRecord(vexo::FwCmd::Download, 0xFFFF, packet);
  }
  // The block travels in the same packet as a chunk, marked by its phase, and it is what commits
  // the image: until it is accepted, reads give the old one.
  test::Reply SendInfo(const TEcFwFileInfo& info) {
    TEcFwDnldPacket packet{};
    packet.Phase = vexo::FwDnldPhase::FileInfo;
    packet.Count = sizeof info;
    std::memcpy(packet.Data, &info, sizeof info);
    return client_.SendRecord(vexo::FwCmd::Download, 0xFFFF, packet);
  }
  // The image in chunks as a download sends them, then its information block.
  void Write(const Bytes& image) {
    for (std::size_t sent = 0; sent < image.size(); sent += vexo::kFwChunkBytes) {
      const std::size_t count = std::min(vexo::kFwChunkBytes, image.size() - sent);
      // The first chunk is tested for first, so an image that fits in one chunk is sent as
      // FirstChunk and has no LastChunk. With chunks of 256, 600 bytes go as first 256, next 256,
      // last 88. An empty image sends no chunk, only its block.
      const std::uint8_t phase = sent == 0 ? vexo::FwDnldPhase::FirstChunk
                                           : (sent + count == image.size() ? vexo::FwDnldPhase::LastChunk
                                                                           : vexo::FwDnldPhase::NextChunk);
      ASSERT_EQ(SendChunk(phase, std::span(image).subspan(sent, count), static_cast<std::uint16_t>(count)).result, 0);
    }
    ASSERT_EQ(SendInfo(InfoFor(image.size())).result, 0);
  }

  // Without a result pointer a refusal fails the test here; with one, the caller checks the result
  // itself.
  TEcFwUpldPacket Read(std::uint8_t request, std::int32_t offset, std::int32_t* result = nullptr) {
    TEcFwUpldPacket packet{};
    packet.Request = request;
    packet.Offset = offset;
    const test::Reply reply = client_.SendRecord(vexo::FwCmd::Upload, 0xFFFF, packet);
    if (result != nullptr) *result = reply.result;
    else EXPECT_EQ(reply.result, 0);
    return RecordOf<TEcFwUpldPacket>(reply.data);
  }
  // The stored image read back chunk by chunk, as an upload reads it.
  Bytes ReadBack() {
    Bytes image;
    // The bytes gathered so far are the next offset. The limit stops the loop if an answer brings
    // neither data nor the end flag, which would otherwise ask for the same offset for ever.
    for (int guard = 0; guard < 10000; ++guard) {
      const TEcFwUpldPacket answer = Read(vexo::FwUpldRequest::Chunk, static_cast<std::int32_t>(image.size()));
      EXPECT_LE(answer.Count, vexo::kFwChunkBytes);
      image.insert(image.end(), answer.Data, answer.Data + answer.Count);
      if (answer.EndFlag != 0) return image;
    }
    ADD_FAILURE() << "the image never ended";
    return image;
  }

  test::SteppedNetwork net_;
  CommandClient client_;
};

TEST_F(FirmwareFlashTest, ImagesOfEverySizeReadBackByteForByte) {
  // The sizes lie on and beside the chunk limit, where a last chunk is full, one short or a single
  // byte. Size 0 has to stay last, because the checks after the loop read the empty image it
  // leaves.
  for (const std::size_t size : {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{257},
                                 std::size_t{512}, std::size_t{70'001}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    const Bytes image = Pattern(size, static_cast<std::uint8_t>(size));
    Write(image);
    const TEcFwUpldPacket info = Read(vexo::FwUpldRequest::FileInfo, 0);
    EXPECT_EQ(info.Count, sizeof(TEcFwFileInfo));
    const auto block = RecordOf<TEcFwFileInfo>(Bytes(info.Data, info.Data + sizeof(TEcFwFileInfo)));
    EXPECT_EQ(block.Magic, ecFwFileInfo_Magic);
    EXPECT_EQ(block.ByteCount, size);
    EXPECT_EQ(block.FileDate.Day, 29);
    EXPECT_EQ(ReadBack(), image);
    // The last chunk carries the end flag; nothing follows the end.
    std::int32_t result = 0;
    Read(vexo::FwUpldRequest::Chunk, static_cast<std::int32_t>(size) + 1, &result);
    EXPECT_EQ(result, result::kBadIndex);
  }
  const TEcFwUpldPacket empty = Read(vexo::FwUpldRequest::Chunk, 0);
  EXPECT_EQ(empty.Count, 0);
  EXPECT_EQ(empty.EndFlag, 1) << "an empty image ends at once";
}

TEST_F(FirmwareFlashTest, OnlyACompleteImageReplacesTheStoredOne) {
  // A copy taken before any download, against which the later steps compare.
  const FlashImage factory = Flash().Stored();
  ASSERT_EQ(factory.info.Magic, ecFwFileInfo_Magic);
  ASSERT_GT(factory.bytes.size(), 4096u);
  EXPECT_EQ(ReadBack(), factory.bytes) << "a new board holds its factory image";

  const Bytes image = Pattern(600, 9);
  // Chunks without a block leave the old image; so does a block that does
  // not fit what was written.
  ASSERT_EQ(SendChunk(vexo::FwDnldPhase::FirstChunk, image, 256).result, 0);
  EXPECT_TRUE(Flash().Writing(0));
  EXPECT_EQ(ReadBack(), factory.bytes);
  // Only 256 bytes were written, so a block for 600 does not fit. The refusal closes the download,
  // which is why the next attempt has to begin with a first chunk again.
  EXPECT_EQ(SendInfo(InfoFor(600)).result, result::kBadImageInfo);
  EXPECT_FALSE(Flash().Writing(0)) << "a refused block ends the download";
  // The size is right this time, so the wrong magic alone is what gets the block refused.
  TEcFwFileInfo noMagic = InfoFor(256);
  noMagic.Magic = 0x12345678;
  ASSERT_EQ(SendChunk(vexo::FwDnldPhase::FirstChunk, image, 256).result, 0);
  EXPECT_EQ(SendInfo(noMagic).result, result::kBadImageInfo);
  EXPECT_EQ(Flash().Stored().bytes, factory.bytes);

  // Chunks out of place and sizes a chunk cannot have.
  EXPECT_EQ(SendChunk(vexo::FwDnldPhase::NextChunk, image, 256).result, result::kNoImageStarted);
  EXPECT_EQ(SendInfo(InfoFor(256)).result, result::kNoImageStarted);
  EXPECT_EQ(SendChunk(vexo::FwDnldPhase::FirstChunk, image, 0).result, result::kBadPayload);
  EXPECT_EQ(SendChunk(vexo::FwDnldPhase::FirstChunk, image, 257).result, result::kBadPayload);
  EXPECT_EQ(SendChunk(7, image, 16).result, result::kBadPayload);
  std::int32_t result = 0;
  Read(vexo::FwUpldRequest::Chunk, -1, &result);
  EXPECT_EQ(result, result::kBadIndex);
  Read(5, 0, &result);
  EXPECT_EQ(result, result::kBadPayload);
  EXPECT_EQ(Flash().Stored().bytes, factory.bytes);

  // A restarted download starts its image anew.
  ASSERT_EQ(SendChunk(vexo::FwDnldPhase::FirstChunk, Pattern(256, 1), 256).result, 0);
  Write(image);
  EXPECT_EQ(ReadBack(), image);
}

TEST_F(FirmwareFlashTest, AFirmwareRestartKeepsTheImageAndDropsAHalfDownload) {
  const Bytes image = Pattern(1000, 3);
  Write(image);
  // Leaves a download open over a committed image, so that the restart has both to deal with.
  ASSERT_EQ(SendChunk(vexo::FwDnldPhase::FirstChunk, Pattern(256, 4), 256).result, 0);
  ASSERT_EQ(client_.Send(1100, 0, {}).result, 0);
  EXPECT_FALSE(Flash().Writing(0));
  EXPECT_EQ(ReadBack(), image);
  EXPECT_EQ(SendChunk(vexo::FwDnldPhase::NextChunk, Pattern(256, 4), 256).result, result::kNoImageStarted);
  EXPECT_EQ(SendInfo(InfoFor(256)).result, result::kNoImageStarted);
  // An empty image needs no chunk, whatever a cancelled download left.
  ASSERT_EQ(SendChunk(vexo::FwDnldPhase::FirstChunk, Pattern(256, 4), 256).result, 0);
  // The open download holds 256 bytes, yet a block for 0 bytes is taken and replaces the stored
  // image with an empty one.
  ASSERT_EQ(SendInfo(InfoFor(0)).result, 0);
  EXPECT_TRUE(Flash().Stored().bytes.empty());
}

TEST_F(FirmwareFlashTest, ScriptedFlashFaults) {
  const Bytes image = Pattern(700, 5);
  Write(image);

  // Changes the stored image in place by flipping the bits of the mask, hence the same XOR on the
  // expected bytes.
  ASSERT_TRUE(Flash().CorruptByte(300, 0x01));
  Bytes expected = image;
  expected[300] ^= 0x01;
  EXPECT_EQ(ReadBack(), expected);
  EXPECT_FALSE(Flash().CorruptByte(700)) << "past the image";

  // The fault is armed before the write and does not show in any result: each command of the write
  // still answers 0, and only reading back reveals the changed last byte.
  Flash().FailNextWrite(699, 0x80);
  Write(image);
  expected = image;
  expected[699] ^= 0x80;
  EXPECT_EQ(ReadBack(), expected);
  Write(image);
  EXPECT_EQ(ReadBack(), image) << "the write fault hits one commit";

  // The block can still be read with result 0, so a reader has to look at Magic to tell that it is
  // not valid.
  Flash().DropMagic();
  const TEcFwUpldPacket info = Read(vexo::FwUpldRequest::FileInfo, 0);
  EXPECT_EQ(RecordOf<TEcFwFileInfo>(Bytes(info.Data, info.Data + 168)).Magic, 0u);
  EXPECT_EQ(ReadBack(), image) << "the image itself stays";

  Flash().Erase();
  const TEcFwUpldPacket erased = Read(vexo::FwUpldRequest::FileInfo, 0);
  // Erased flash reads as all ones, so the magic is 0xFFFFFFFF here and not the 0 that DropMagic
  // leaves; the image is gone as well.
  EXPECT_EQ(RecordOf<TEcFwFileInfo>(Bytes(erased.Data, erased.Data + 168)).Magic, 0xFFFFFFFFu);
  EXPECT_TRUE(ReadBack().empty());
}

}  // namespace
}  // namespace sim
