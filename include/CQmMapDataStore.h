#pragma once

#include "IQmMapDataStore.h"
#include "SQmVideoResolution.h"

// Holds a source resolution and its sampling steps, and builds independent
// remaps from pairs of tables sampled that way.
class QM_API CQmMapDataStore : public IQmMapDataStore
{
public:
    static bool CreateInstance(unsigned int nOriWidth, unsigned int nOriHeight, unsigned int nScaleX,
                               unsigned int nScaleY, IQmMapDataStore** ppOut);

    bool QueryMapFromMemBlock(IQmMemBlock* pIFirst, IQmMemBlock* pISecond, EQmMapType eType,
                              IQmRandomMemBlockPool* pIPool, IQmMapData** ppOut) override;

private:
    CQmMapDataStore(unsigned int nOriWidth, unsigned int nOriHeight, unsigned int nScaleX, unsigned int nScaleY);

    SQmVideoResolution m_sOriResolution;
    unsigned int m_nSampledWidth;  // source width / scaleX, 0 for a step of 0
    unsigned int m_nSampledHeight; // source height / scaleY, 0 for a step of 0
    unsigned int m_nScaleX;
    unsigned int m_nScaleY;
};
