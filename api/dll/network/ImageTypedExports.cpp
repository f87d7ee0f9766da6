// The typed exports of the process images: reads of the input image, reads
// and writes of the output image, one value of a fixed width and type each.

#include "VexoEcatSdk.h"
#include "network/ImageTypedAccess.h"

using namespace vexo;

namespace {

// The _B, _W and _D reads are for polling loops and traced only at the
// highest level.
constexpr std::uint8_t kPoll = kCallClassFrequent;
// The reads named after a type (_I8 to _R32) carry this class. Apart from it and the traced name,
// a pair such as _B and _U8 runs the same code.
constexpr std::uint8_t kGet = kCallClassGet;

// T appears in no parameter, so each export has to name it. It fixes both the width of the bounds
// check and how the bytes are returned. Forced inlining keeps the untraced path inside the export,
// with no extra call.
template <ImageValue T>
[[gnu::always_inline]] inline T ReadIn(std::uint8_t callClass, const char* name, int net, int offset, int* err) {
    return GetImageValue<T>(ImageSide::In, callClass, name, net, offset, err);
}

// As ReadIn, but on the output image, so a missing view gives -72 instead of -71. A read does not
// go through WriteSynchronisedOutputs as the writes below do: it returns what the image holds at
// that moment.
template <ImageValue T>
[[gnu::always_inline]] inline T ReadOut(std::uint8_t callClass, const char* name, int net, int offset, int* err) {
    return GetImageValue<T>(ImageSide::Out, callClass, name, net, offset, err);
}

}  // namespace

// 0 is both a possible value and the result on an error, so only pErrCode tells them apart. It is
// set to 0 on success and may be null.
VEXO_API uint8_t ecNet_InPDO_GetData_B(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<uint8_t>(kPoll, "ecNet_InPDO_GetData_B", nNetID, nOffset, pErrCode);
}
// nOffset counts bytes, not words: offset 2 reads bytes 2 and 3, and the next word starts at 4.
VEXO_API uint16_t ecNet_InPDO_GetData_W(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<uint16_t>(kPoll, "ecNet_InPDO_GetData_W", nNetID, nOffset, pErrCode);
}
// All four bytes must lie in the image, so an offset that names one of its last three bytes is
// refused with -60.
VEXO_API uint32_t ecNet_InPDO_GetData_D(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<uint32_t>(kPoll, "ecNet_InPDO_GetData_D", nNetID, nOffset, pErrCode);
}
// The same byte reads differently by type: 0xFF is -1 here and 255 from the _U8 read.
VEXO_API int8_t ecNet_InPDO_GetData_I8(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<int8_t>(kGet, "ecNet_InPDO_GetData_I8", nNetID, nOffset, pErrCode);
}
VEXO_API uint8_t ecNet_InPDO_GetData_U8(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<uint8_t>(kGet, "ecNet_InPDO_GetData_U8", nNetID, nOffset, pErrCode);
}
// The bytes FF FF read as -1 here and as 65535 from the _U16 read.
VEXO_API int16_t ecNet_InPDO_GetData_I16(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<int16_t>(kGet, "ecNet_InPDO_GetData_I16", nNetID, nOffset, pErrCode);
}
VEXO_API uint16_t ecNet_InPDO_GetData_U16(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<uint16_t>(kGet, "ecNet_InPDO_GetData_U16", nNetID, nOffset, pErrCode);
}
VEXO_API int32_t ecNet_InPDO_GetData_I32(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<int32_t>(kGet, "ecNet_InPDO_GetData_I32", nNetID, nOffset, pErrCode);
}
VEXO_API uint32_t ecNet_InPDO_GetData_U32(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<uint32_t>(kGet, "ecNet_InPDO_GetData_U32", nNetID, nOffset, pErrCode);
}
// An error gives 0.0f, not a NaN, so a failed read looks like a real zero unless pErrCode is
// looked at.
VEXO_API float ecNet_InPDO_GetData_R32(int nNetID, int nOffset, int* pErrCode) {
    return ReadIn<float>(kGet, "ecNet_InPDO_GetData_R32", nNetID, nOffset, pErrCode);
}

// The output reads repeat the input set one for one. Keep the type argument, the call class and
// the traced name in step with the export's own name, since nothing checks that they agree.
VEXO_API uint8_t ecNet_OutPDO_GetData_B(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<uint8_t>(kPoll, "ecNet_OutPDO_GetData_B", nNetID, nOffset, pErrCode);
}
VEXO_API uint16_t ecNet_OutPDO_GetData_W(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<uint16_t>(kPoll, "ecNet_OutPDO_GetData_W", nNetID, nOffset, pErrCode);
}
VEXO_API uint32_t ecNet_OutPDO_GetData_D(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<uint32_t>(kPoll, "ecNet_OutPDO_GetData_D", nNetID, nOffset, pErrCode);
}
VEXO_API int8_t ecNet_OutPDO_GetData_I8(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<int8_t>(kGet, "ecNet_OutPDO_GetData_I8", nNetID, nOffset, pErrCode);
}
VEXO_API uint8_t ecNet_OutPDO_GetData_U8(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<uint8_t>(kGet, "ecNet_OutPDO_GetData_U8", nNetID, nOffset, pErrCode);
}
VEXO_API int16_t ecNet_OutPDO_GetData_I16(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<int16_t>(kGet, "ecNet_OutPDO_GetData_I16", nNetID, nOffset, pErrCode);
}
VEXO_API uint16_t ecNet_OutPDO_GetData_U16(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<uint16_t>(kGet, "ecNet_OutPDO_GetData_U16", nNetID, nOffset, pErrCode);
}
VEXO_API int32_t ecNet_OutPDO_GetData_I32(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<int32_t>(kGet, "ecNet_OutPDO_GetData_I32", nNetID, nOffset, pErrCode);
}
VEXO_API uint32_t ecNet_OutPDO_GetData_U32(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<uint32_t>(kGet, "ecNet_OutPDO_GetData_U32", nNetID, nOffset, pErrCode);
}
VEXO_API float ecNet_OutPDO_GetData_R32(int nNetID, int nOffset, int* pErrCode) {
    return ReadOut<float>(kGet, "ecNet_OutPDO_GetData_R32", nNetID, nOffset, pErrCode);
}

// The writes take no call class: the traced form uses the command class for each of them. In the
// trace the value is sign-extended, so -1 shows as 0xffffffff here, while 255 through the _U8
// write shows as 0xff.
VEXO_API uint8_t ecNet_OutPDO_SetData_I8(int nNetID, int nOffset, int8_t Value, int* pErrCode) {
    return SetOutImageValue<int8_t>("ecNet_OutPDO_SetData_I8", nNetID, nOffset, Value, pErrCode);
}
VEXO_API uint8_t ecNet_OutPDO_SetData_U8(int nNetID, int nOffset, uint8_t Value, int* pErrCode) {
    return SetOutImageValue<uint8_t>("ecNet_OutPDO_SetData_U8", nNetID, nOffset, Value, pErrCode);
}
// A result of 0 means that nothing was stored. Besides the errors of a read, a write can end with
// -115 or -116, when the outputs could not be synchronised from the board first.
VEXO_API uint8_t ecNet_OutPDO_SetData_I16(int nNetID, int nOffset, int16_t Value, int* pErrCode) {
    return SetOutImageValue<int16_t>("ecNet_OutPDO_SetData_I16", nNetID, nOffset, Value, pErrCode);
}
VEXO_API uint8_t ecNet_OutPDO_SetData_U16(int nNetID, int nOffset, uint16_t Value, int* pErrCode) {
    return SetOutImageValue<uint16_t>("ecNet_OutPDO_SetData_U16", nNetID, nOffset, Value, pErrCode);
}
VEXO_API uint8_t ecNet_OutPDO_SetData_I32(int nNetID, int nOffset, int32_t Value, int* pErrCode) {
    return SetOutImageValue<int32_t>("ecNet_OutPDO_SetData_I32", nNetID, nOffset, Value, pErrCode);
}
VEXO_API uint8_t ecNet_OutPDO_SetData_U32(int nNetID, int nOffset, uint32_t Value, int* pErrCode) {
    return SetOutImageValue<uint32_t>("ecNet_OutPDO_SetData_U32", nNetID, nOffset, Value, pErrCode);
}
// The trace shows the float by its bits: 1.0f appears as 0x3f800000.
VEXO_API uint8_t ecNet_OutPDO_SetData_R32(int nNetID, int nOffset, float Value, int* pErrCode) {
    return SetOutImageValue<float>("ecNet_OutPDO_SetData_R32", nNetID, nOffset, Value, pErrCode);
}
