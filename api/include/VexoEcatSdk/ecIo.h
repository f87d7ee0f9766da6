#ifndef VEXOECATSDK_ECIO_H
#define VEXOECATSDK_ECIO_H
/* ecai, ecao, ecdi, ecdo, ecdiLtc_, ecdiLogBitAddr_, ecdoLogBitAddr_: I/O channels */

#include "VexoEcatSdk/Api.h"

/* ---- Digital channels and their addresses ----
 * A digital point of a network is one bit of its input or output image, or
 * one of the board's own digital inputs and outputs. It is named by a global
 * channel (counted over the network's digital channel maps), by a
 * slave-local channel (counted in bits from the start of the slave's first
 * section of that direction; a slave that drives axes has input channels
 * only, the bits of its first axis's status record; slave 0xFFFF is the
 * board itself in the _L readers and writers), or by an on-board channel. A LogBitAddr packs any of
 * them into 32 bits: bits 0-13 the image byte, bits 14-15 the kind (0
 * global, 1 slave-local, 2 on-board), bits 16-31 the bit 0-7 of the byte, or
 * the on-board channel number for kind 2.
 * Errors of every export: -20 bad network, -9 not cycling; -30 channel in no
 * map, a slave-local channel past the slave's own channels (nothing is read
 * or written; a run of several channels must lie within them too), or an
 * on-board channel out of range (the address still returned); -25 no slave
 * has the station address; -60 the slave has no section of that direction;
 * -184 an address of the wrong kind; -70 no context view. */
VEXO_API uint16_t ecdiGetSlaveIndex(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API uint16_t ecdiGetSlaveID(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API uint32_t ecdiGetNumChannels(int nNetID, int* pErrCode);
VEXO_API uint32_t ecdiGetLogicAddr(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API uint16_t ecdoGetSlaveIndex(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API uint16_t ecdoGetSlaveID(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API uint32_t ecdoGetNumChannels(int nNetID, int* pErrCode);
VEXO_API uint32_t ecdoGetLogMemAddrOfChan(int nNetID, uint32_t dwGlobChan, int* pErrCode);

/* Conversions; the To... forms return -1 on a failed network check, the
 * GetChanType forms 3. On-board inputs are channels 0-8, on-board outputs
 * 0-4 in these conversions. */
VEXO_API uint32_t ecdiLogBitAddr_FromGlobalChannel(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API int32_t ecdiLogBitAddr_ToGlobalChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode);
VEXO_API uint32_t ecdiLogBitAddr_FromLocalChannel(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API int32_t ecdiLogBitAddr_ToLocalChannel(int nNetID, uint32_t dwLogBitAddr, uint16_t* pSlvAddr,
                                               int* pErrCode);
VEXO_API uint32_t ecdiLogBitAddr_FromOnboardChannel(int nNetID, int32_t nChan, int* pErrCode);
VEXO_API int32_t ecdiLogBitAddr_ToOnboardChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode);
VEXO_API uint8_t ecdiLogBitAddr_GetChanType(int nNetID, uint32_t dwLogBitAddr, int* pErrCode);
VEXO_API uint32_t ecdoLogBitAddr_FromGlobalChannel(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API int32_t ecdoLogBitAddr_ToGlobalChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode);
VEXO_API uint32_t ecdoLogBitAddr_FromLocalChannel(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API int32_t ecdoLogBitAddr_ToLocalChannel(int nNetID, uint32_t dwLogBitAddr, uint16_t* pSlvAddr,
                                               int* pErrCode);
VEXO_API uint32_t ecdoLogBitAddr_FromOnboardChannel(int nNetID, int32_t nChan, int* pErrCode);
VEXO_API int32_t ecdoLogBitAddr_ToOnboardChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode);
VEXO_API uint8_t ecdoLogBitAddr_GetChanType(int nNetID, uint32_t dwLogBitAddr, int* pErrCode);

/* ---- ecdi: digital inputs ----
 * Read from the mapped input image without a driver request (the on-board
 * inputs of slave 0xFFFF through one). The Multi forms return up to 32
 * channels, bit k for the k-th channel read; a count of 0 reads 32 global
 * channels, or the slave-local channels from the first one to the end of its
 * byte (none when the first channel begins a byte, or for slave 0xFFFF). A
 * global run continues into the next maps in table order. -90 for a byte
 * outside the image, -71 input image not mapped. */
VEXO_API uint8_t ecdiGetOne(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API uint32_t ecdiGetMulti(int nNetID, uint32_t dwStaGlobChan, uint8_t byNumChans, int* pErrCode);
VEXO_API uint8_t ecdiGetOne_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API uint32_t ecdiGetMulti_L(int nNetID, uint16_t wSlvAddr, int32_t nStaLocChan, uint8_t byNumChans,
                                 int* pErrCode);

/* ---- ecdo: digital outputs ----
 * The writers change single bits of the output image that every process of
 * the machine shares, each change under the network's output mutex: 1, or 0
 * with nothing changed (-115 when the mutex stays taken for 200 ms; -116
 * when a slave written to has output units that take over the board's
 * outputs at OP, initial-value mode 3, and that take-over does not come
 * within 200 ms, as for a slave cut off). The board's own outputs (slave 0xFFFF, channels 0-7) are written with a board
 * command. A count of 0 changes nothing (and returns 1). The readers read
 * back what the image holds, counting as the ecdi readers do. -90 for bits
 * outside the image, -72 output image not mapped. */
VEXO_API uint8_t ecdoPutOne(int nNetID, uint32_t dwGlobChan, uint8_t byState, int* pErrCode);
VEXO_API uint8_t ecdoPutMulti(int nNetID, uint32_t dwStaGlobChan, uint8_t byNumChans, uint32_t dwStates,
                              int* pErrCode);
VEXO_API uint8_t ecdoGetOne(int nNetID, uint32_t dwGlobChan, int* pErrCode);
VEXO_API uint32_t ecdoGetMulti(int nNetID, uint32_t dwStaGlobChan, uint8_t byNumChans, int* pErrCode);
VEXO_API uint8_t ecdoPutOne_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byState, int* pErrCode);
VEXO_API uint8_t ecdoPutMulti_L(int nNetID, uint16_t wSlvAddr, int32_t nStaLocChan, uint8_t byNumChans,
                                uint32_t dwStates, int* pErrCode);
VEXO_API uint8_t ecdoGetOne_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API uint32_t ecdoGetMulti_L(int nNetID, uint16_t wSlvAddr, int32_t nStaLocChan, uint8_t byNumChans,
                                 int* pErrCode);
/* An output change as a step of list-motion channel nLmIdx (0-7), which the
 * calling process must own (-1040): queued in the channel's host queue and
 * run by the board in list order; the image is not touched. nValue travels
 * with the step unchanged. The on-board form takes channels 0-4. -55 bad
 * index; -1030 host queue full. */
VEXO_API uint8_t ecdoLmPutOne(int nNetID, int nLmIdx, uint32_t dwGlobChan, uint8_t byState, int32_t nValue,
                              int* pErrCode);
VEXO_API uint8_t ecdoLmPutOne_L(int nNetID, int nLmIdx, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byState,
                                int32_t nValue, int* pErrCode);

/* ---- ecai, ecao: analog channels ----
 * Channel n is record n of the network's analog-input or analog-output
 * channel maps: a bit field of n = 1-32 bits, signed or unsigned, with range
 * scaling or a gain (value = ScaleMin x raw). Range scaling of a signed field
 * spans its raw values: the lowest, -2^(n-1), is ScaleMin and the highest,
 * 2^(n-1) - 1, is ScaleMax. Range scaling of an unsigned field takes raw r as
 * ScaleMin + r x (ScaleMax - ScaleMin) / 2^n: 0 is ScaleMin and the highest
 * raw value one step below ScaleMax (12 bits over 0-10: raw 4095 reads
 * 9.99756). The scaled writers cut the raw value down to a whole step, toward
 * the range's low end (7.25 on that channel writes 2969, which reads back
 * 7.2485; on a signed 16-bit -10 to 10 V channel -7.5 writes -24577 and 0
 * writes -1, the steps just below them). A map's ScaleMax - ScaleMin is
 * formed in single precision. The _FS forms take the range (or, for a gain
 * channel, the gain as fMin/Min) from the caller. Slave-local channel k of a
 * slave is the slave's own k-th record. Errors: -30 channel outside the maps
 * or a slave-local channel past the slave's own records (nothing is read or
 * written), -25 no such slave, -90 field outside the image, -100 bad bit
 * field or a range of width 0; the writers also -115 and -116 as the ecdo
 * writers: while a slave's outputs still wait for their take-over at OP
 * they write under the output mutex once the take-over is done. */
VEXO_API uint16_t ecaiGetSlaveIndex(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API uint16_t ecaiGetSlaveID(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API uint32_t ecaiGetNumChannels(int nNetID, int* pErrCode);
VEXO_API int32_t ecaiGetChanVal_I(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API double ecaiGetChanVal_F(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API double ecaiGetChanVal_FS(int nNetID, uint32_t dwChan, float fMin, float fMax, int* pErrCode);
VEXO_API int32_t ecaiGetChanVal_I_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
/* Accepted and kept nowhere: the readers take every field from the maps. */
VEXO_API uint8_t ecaiSetPdoInfo_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int32_t nByteOfs,
                                  int32_t nBitLen, int32_t nDataType, int* pErrCode);
VEXO_API uint8_t ecaiSetScaleRange_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, float fMin, float fMax,
                                     int* pErrCode);
VEXO_API uint8_t ecaiSetScaleGain_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, float fGain, int* pErrCode);

/* The scaled writers clamp the raw value to the field's range: a value
 * beyond the channel's range drives the output to that end. The raw writers
 * write the low bits of the value as they are. */
VEXO_API uint16_t ecaoGetSlaveIndex(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API uint16_t ecaoGetSlaveID(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API uint32_t ecaoGetNumChannels(int nNetID, int* pErrCode);
VEXO_API uint8_t ecaoSetChanVal_I(int nNetID, uint32_t dwChan, int32_t nValue, int* pErrCode);
VEXO_API uint8_t ecaoSetChanVal_I_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int32_t nValue,
                                    int* pErrCode);
VEXO_API uint8_t ecaoSetChanVal_F(int nNetID, uint32_t dwChan, double Value, int* pErrCode);
VEXO_API uint8_t ecaoSetChanVal_FS(int nNetID, uint32_t dwChan, double Value, double Min, double Max,
                                   int* pErrCode);
VEXO_API uint32_t ecaoGetOutValue_I(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API uint32_t ecaoGetOutValue_I_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API double ecaoGetOutValue_F(int nNetID, uint32_t dwChan, int* pErrCode);
VEXO_API double ecaoGetOutValue_FS(int nNetID, uint32_t dwChan, double Min, double Max, int* pErrCode);

/* ---- ecdiLtc_: digital-input latch channels ----
 * The driver watches one input bit every input cycle and counts its
 * activations that last longer than the filter (in cycles); an activation
 * counts once, however long it lasts. The inversion makes 0 the active
 * level. Channels belong to the calling process's handle and are named by
 * the input's LogBitAddr, so a global channel and the same input named
 * slave-locally are two channels. Add, set and reset return 1 or 0; the
 * getters return the value (0 on failure). -90 (add) input outside the
 * image; -1 (add) no channel could be made; -30 no latch channel for the
 * input (set filter, set inversion, counts). */
VEXO_API uint8_t ecdiLtc_AddChannel(int nNetID, uint16_t wGlobChan, int* pErrCode);
VEXO_API uint8_t ecdiLtc_DelChannel(int nNetID, uint16_t wGlobChan, int* pErrCode);
/* Filters of 0-65535 cycles (more: -60, nothing sent), in both forms. */
VEXO_API uint8_t ecdiLtc_SetFilter(int nNetID, uint16_t wGlobChan, uint32_t dwFilter, int* pErrCode);
VEXO_API uint32_t ecdiLtc_GetFilter(int nNetID, uint16_t wGlobChan, int* pErrCode);
VEXO_API uint8_t ecdiLtc_SetLogicInvert(int nNetID, uint16_t wGlobChan, uint8_t byInvert, int* pErrCode);
VEXO_API uint8_t ecdiLtc_GetLogicInvert(int nNetID, uint16_t wGlobChan, int* pErrCode);
/* The count of activations; with byClear non-zero it starts again from 0. */
VEXO_API uint32_t ecdiLtc_GetOnCount(int nNetID, uint16_t wGlobChan, uint8_t byClear, int* pErrCode);
/* Clears the count; an input active now counts again only after it went inactive. */
VEXO_API uint8_t ecdiLtc_ResetOnCount(int nNetID, uint16_t wGlobChan, int* pErrCode);
VEXO_API uint8_t ecdiLtc_AddChannel_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API uint8_t ecdiLtc_DelChannel_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API uint8_t ecdiLtc_SetFilter_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint32_t dwFilter,
                                     int* pErrCode);
VEXO_API uint32_t ecdiLtc_GetFilter_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API uint8_t ecdiLtc_SetLogicInvert_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byInvert,
                                          int* pErrCode);
VEXO_API uint8_t ecdiLtc_GetLogicInvert_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);
VEXO_API uint32_t ecdiLtc_GetOnCount_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, uint8_t byClear,
                                       int* pErrCode);
VEXO_API uint8_t ecdiLtc_ResetOnCount_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode);

#endif /* VEXOECATSDK_ECIO_H */
