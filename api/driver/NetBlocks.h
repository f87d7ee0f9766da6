#pragma once
// The three shared blocks of one network (context, input image, output
// image), created with the device and kept for its whole life, so that a
// stop followed by a new start keeps them mappable.

#include <string>

#include "SharedBlock.h"
#include "WdmNetCtxt.h"

namespace vexo {

class NetBlocks {
 public:
  // Throws std::system_error when the memory cannot be had.
  explicit NetBlocks(const std::string& namePrefix);

  WdmNetCtxt& Ctx() const { return *reinterpret_cast<WdmNetCtxt*>(ctx_.Data()); }
  std::uint8_t* InImage() const { return in_.Data(); }
  std::uint8_t* OutImage() const { return out_.Data(); }

  const wdm::SharedBlock& CtxBlock() const { return ctx_; }
  const wdm::SharedBlock& InBlock() const { return in_; }
  const wdm::SharedBlock& OutBlock() const { return out_; }

 private:
  wdm::SharedBlock ctx_;
  wdm::SharedBlock in_;
  wdm::SharedBlock out_;
};

// Values of a context at device creation (the block is zeroed before).
void InitNetCtxt(WdmNetCtxt& ctx);
// Values a network present on the board gets at device start.
void StartNetCtxt(WdmNetCtxt& ctx, std::uint16_t subsysId);

}  // namespace vexo
