#pragma once

#include <cstddef>
#include <cstdint>

#include "SQmKPPoint.h"

// The pieces a reverse remap is built from: the decoding of a table word, the
// cell fill that turns forward samples into reverse positions, and the linear
// gap fill that bridges the pixels no cell reached.

// Bits 0 to 30 of a table word read as a 31-bit two's-complement number: the
// position in 1/1024 pixels. Bit 31 takes no part.
inline int32_t QmRemapWordValue(uint32_t nWord)
{
    return static_cast<int32_t>(nWord << 1) >> 1;
}

// The position in pixels, in single precision.
inline float QmRemapWordPosition(uint32_t nWord)
{
    return static_cast<float>(QmRemapWordValue(nWord)) / 1024.0f;
}

// What a gap fill takes as a value: rows bridge between positive elements,
// columns between non-negative ones (NaN is a value in neither).
enum EQmGapValue
{
    keGapValue_Positive,
    keGapValue_NonNegative,
};

// Along nCount elements nStride floats apart: every run of non-values between
// two values is replaced by the running sum v_b + step, v_b + 2 step, ...
// (step = (v_c - v_b) / (c - b), single-precision additions). Elements before
// the first value and after the last stay.
void QmFillGaps(float* pLine, size_t nCount, size_t nStride, EQmGapValue eValue);

// The row pass (positive values) and then the column pass (non-negative
// values) over nWidth x nHeight elements nStride floats apart: 1 for a plane,
// 2 for one component of interleaved (x, y) pairs.
void QmFillPlaneGaps(float* pPlane, size_t nWidth, size_t nHeight, size_t nStride);

// The cell fill of one table of nCols x nRows (x, y) pairs into the x and y
// planes of a nMapWidth x nMapHeight reverse map. Cell (j, i), spanned by
// pair (j, i), its right neighbour and its lower neighbour, writes every map
// pixel it covers with the source position j + fraction, i + fraction; later
// cells win where cells meet. Cells with a negative or NaN corner, or one
// outside the map, write nothing.
void QmFillReverseCells(const SQmKP2DPointF* pPairs, size_t nCols, size_t nRows, float* pXPlane, float* pYPlane,
                        int nMapWidth, int nMapHeight);
