#pragma once
// Writing an error code through an optional error pointer.

#include "EcErrCode.h"

namespace vexo {

inline void SetErr(int* err, int code) {
    if (err != nullptr) *err = code;
}

}  // namespace vexo
