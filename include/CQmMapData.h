#pragma once

#include "IQmMapData.h"
#include "IQmMemBlock.h"

// The four planes of a remap, laid one after another in one memory block
// (each map width x height floats). The plane pointers are taken once under
// the block's lock and used afterwards: block memory never moves.
class QM_API CQmMapData : public IQmMapData
{
public:
    // Takes its own reference on pIMemBlock, which holds at least four planes
    // of sMapResolution. False for a null block, a block too small or a failed lock.
    static bool CreateInstance(const SQmVideoResolution& sOriResolution, const SQmVideoResolution& sMapResolution,
                               IQmMemBlock* pIMemBlock, IQmMapData** ppOut);
    ~CQmMapData() override;

    void QueryMapData(unsigned char byFirst, SQmMapData& sXMap, SQmMapData& sYMap) override;
    SQmKP2DPoint QueryOriPoint(unsigned char byFirst, const SQmKP2DPoint& sPoint) override;
    SQmKPROIRect QueryOriRect(unsigned char byFirst, const SQmKPROIRect& sRect) override;
    void QueryMapResolution(SQmVideoResolution& sResolution) override;

private:
    CQmMapData() = default;
    bool _Init(const SQmVideoResolution& sOriResolution, const SQmVideoResolution& sMapResolution,
               IQmMemBlock* pIMemBlock);
    const SQmMapData* _Planes(unsigned char byFirst) const { return &m_sMapData[byFirst != 0 ? 0 : 2]; }

    SQmMapData m_sMapData[4]; // first x, first y, second x, second y
    IQmMemBlock* m_pIMemBlock = nullptr;
    SQmVideoResolution m_sOriResolution;
    SQmVideoResolution m_sMapResolution;
};
