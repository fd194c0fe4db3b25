#pragma once

#include <vector>

#include "IQmLaserLineProcesser.h"
#include "IQmMemBlock.h"
#include "SQmKPRange.h"

// The scan-line grid resampler. Collection copies each line that has a span
// of valid points into its own block and keeps running extremes; the end
// touches every stored point once, with one bookkeeping record per cell.
class QM_API CQmPointCloudAfterProcesser : public IQmLaserLineProcesser
{
public:
    struct SQmLaserLineMemBlock
    {
        unsigned int nPointCount;
        IQmMemBlock* pIMemBlock; // one reference: a copy of the line's points
    };

    // Per grid cell while the grid is filled.
    struct SQmLaserLineAdditionDesc
    {
        double dNodeX; // the cell's corner node
        double dNodeY;
        double dOffsetX; // of the chosen point from the node
        double dOffsetY;
        unsigned char bUsed;
    };

    static bool CreateInstance(IQmLaserLineProcesser** ppOut);
    ~CQmPointCloudAfterProcesser() override;

    void SetGridSize(float fSize) override;
    int BeginCloudPointProc(EQmResultDataType eType) override;
    void CloudPointProc(SQmLaserLineData* pLines, unsigned int nCount) override;
    void* EndCloudPointProc(int& nRows, int& nCols) override;
    float GetSuggestGridSize() override;

private:
    CQmPointCloudAfterProcesser();
    void _ReleaseLines();
    void _CollectLine(const SQmLaserLineData& sLine);
    void _StoreLine(const SQmLaserLineData& sLine);
    void _Resample(unsigned char* pGrid, SQmLaserLineAdditionDesc* pCells, int nCols, int nRows);

    float m_fGridSize = 0.0f;
    std::vector<SQmLaserLineMemBlock> m_vLineBlocks;
    SQmKPRangeD m_sXRange;
    SQmKPRangeD m_sYRange;
    SQmKPRangeD m_sZRange;
    unsigned char m_byRangeFlags = 0;
    unsigned int m_nMaxValidSpan = 0;
    EQmResultDataType m_eDataType = keResultDataType_Unset; // none before the first begin
    unsigned int m_nPointSize = 0;
    unsigned int m_nLineCount = 0;
    int m_nFirstValidLine = -1;
    int m_nLastValidLine = -1;
    IQmMemBlock* m_pIGridBlock = nullptr;
};
