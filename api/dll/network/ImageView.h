#pragma once
// The network's input or output image view, as the image exports look it up.

#include <cstdint>

#include "WdmMgr.h"

namespace vexo {

enum class ImageSide : std::uint8_t { In, Out };

// Null with -69 (no network entry), -71 (no input view) or -72 (no output view).
inline PdoImage* ImageViewOf(ImageSide side, int net, int* err) {
    return side == ImageSide::In ? WdmMgr().GetInPdoImage(net, err) : WdmMgr().GetOutPdoImage(net, err);
}

// The same for a network entry already looked up (not null): null with -71
// or -72.
inline PdoImage* ImageViewOf(ImageSide side, const TWdmNetEntry& entry, int& error) {
    PdoImage* image = side == ImageSide::In ? entry.InPdo : entry.OutPdo;
    if (image == nullptr) [[unlikely]]
        error = side == ImageSide::In ? ecErr_NoInPdoImage : ecErr_NoOutPdoImage;
    return image;
}

}  // namespace vexo
