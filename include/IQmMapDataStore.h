#pragma once

#include "IQmMapData.h"
#include "IQmMemBlock.h"
#include "IQmUnknown.h"

// Builds camera remaps from a pair of fixed-point tables sampled on a grid
// over the source image. The slot order is binary interface.
//
// A table is sampled width x height records in row order, record (j, i)
// describing source pixel (j * scaleX, i * scaleY): two 32-bit words, x then y,
// in the machine's byte order, each a position in the mapped image with 10
// fraction bits in its low 31 bits (a 31-bit two's-complement number; bit 31
// takes no part). A negative position marks a sample without a mapping.
class QM_API IQmMapDataStore : public IQmUnknown
{
public:
    enum EQmMapType : int
    {
        keMapType_Forward = 1, // the tables decoded as they are, at the sampling grid's size
        keMapType_Reverse = 2, // for every mapped pixel, the source position to take it from
    };

    // True when *ppOut holds the new map; *ppOut is left alone otherwise. The
    // tables (which may be one block) are locked only during the call; each
    // must hold at least sampled width x height x 8 bytes.
    virtual bool QueryMapFromMemBlock(IQmMemBlock* pIFirst, IQmMemBlock* pISecond, EQmMapType eType,
                                      IQmRandomMemBlockPool* pIPool, IQmMapData** ppOut) = 0;
};

// The store for a source of nOriWidth x nOriHeight pixels sampled every
// nScaleX columns and nScaleY rows. False only for a null out pointer.
QM_API bool QmCreateMapStore(unsigned int nOriWidth, unsigned int nOriHeight, unsigned int nScaleX,
                             unsigned int nScaleY, IQmMapDataStore** ppOut);
