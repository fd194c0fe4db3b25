#pragma once

// The batches that the point-cloud readers (PCD, PLY, LAS) hand out: at most
// 2048 points in a fresh block per call, so memory stays bounded for any file
// size, and never more points than the file really holds.

#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "CQmBasicFile.h"
#include "IQmMemBlock.h"
#include "QmSafeRelease.h"
#include "SQmLaserLineData.h"
#include "files/QmPointLayout.h"
#include "files/QmRecordDecoder.h"

constexpr unsigned int c_nBatchPoints = 2048;
// Room for one text line of point data or header.
constexpr unsigned int c_nCloudLineCapacity = 4096;

// Drops the last batch: the line shows nothing and its block is released.
inline void QmReleaseBatch(IQmMemBlock*& pBlock, SQmLaserLineData& sLine)
{
    sLine = SQmLaserLineData{};
    QmSafeRelease(&pBlock);
}

// Hands out the next batch in a fresh block of nPoints records of sLayout,
// zeroed first when bZero is set: fnFill(pPoints) writes up to nPoints of them
// and answers how many (without bZero, every byte of those). Null when it
// wrote none or no block could be had.
template <typename TFill>
SQmLaserLineData* QmFillBatch(IQmMemBlock*& pBlock, SQmLaserLineData& sLine, const SQmPointLayout& sLayout,
                              unsigned int nPoints, bool bZero, TFill&& fnFill)
{
    QmReleaseBatch(pBlock, sLine);
    if (nPoints == 0 || nPoints > c_nBatchPoints || !QmCreateCustomMemBlock(nPoints * sLayout.nRecordSize, &pBlock))
        return nullptr;
    IQmMemBlock::SQmLockMemory sLock;
    if (!pBlock->LockMemory(sLock)) {
        QmSafeRelease(&pBlock);
        return nullptr;
    }
    if (bZero)
        std::memset(sLock.pData, 0, sLock.nDataSize);
    const unsigned int nFilled = fnFill(sLock.pData);
    pBlock->UnLockMemory();
    if (nFilled == 0) {
        QmSafeRelease(&pBlock);
        return nullptr;
    }
    sLine.p3DPoint = sLock.pData;
    sLine.nPointCount = static_cast<int>(nFilled);
    return &sLine;
}

// The frame of every point-cloud reader's ReadLaserLine: null unless the
// file is open for reading in a known layout with points and bytes left;
// then fnRead() reads the batch. A batch that cannot be had (fnRead throws)
// ends the data: no points are left and the last batch is dropped.
template <typename TRead>
SQmLaserLineData* QmReadNextBatch(const CQmBasicFile& sFile, int nDataType, unsigned int& nPointsLeft,
                                  IQmMemBlock*& pBlock, SQmLaserLineData& sLine, TRead&& fnRead)
{
    if (!sFile.CanRead() || nPointsLeft == 0 || sFile.Eof() || !QmIsKnownLayout(nDataType))
        return nullptr;
    try {
        return fnRead();
    } catch (const std::exception&) {
        nPointsLeft = 0;
        QmReleaseBatch(pBlock, sLine);
        return nullptr;
    }
}

// The records of the next binary batch: at most nPointsLeft and 2048, and
// only the whole records in the bytes left of the file.
unsigned int QmBatchRecords(const CQmBasicFile& sFile, unsigned int nPointsLeft, unsigned int nRecordSize);

// Reads the next batch of binary records and decodes them. nPointsLeft
// shrinks by the records handed out and falls to 0 when the file ends early.
SQmLaserLineData* QmReadRecordBatch(CQmBasicFile& sFile, std::vector<unsigned char>& aScratch,
                                    const SQmRecordDecoder& sDecoder, const SQmPointLayout& sLayout, bool bColour,
                                    unsigned int& nPointsLeft, IQmMemBlock*& pBlock, SQmLaserLineData& sLine);

// Reads the next batch of text lines, one point a line: fnParse(line, pPoint)
// fills one record of sLayout. A missing line, or one that fnParse refuses,
// ends the data there.
template <typename TParse>
SQmLaserLineData* QmReadTextBatch(CQmBasicFile& sFile, const SQmPointLayout& sLayout, unsigned int& nPointsLeft,
                                  IQmMemBlock*& pBlock, SQmLaserLineData& sLine, TParse&& fnParse)
{
    const unsigned int nPoints = nPointsLeft < c_nBatchPoints ? nPointsLeft : c_nBatchPoints;
    return QmFillBatch(pBlock, sLine, sLayout, nPoints, true, [&](unsigned char* pPoints) {
        char szLine[c_nCloudLineCapacity];
        unsigned int nDone = 0;
        for (; nDone < nPoints; ++nDone) {
            unsigned int nCount = 0;
            if (sFile.ReadLine(szLine, sizeof(szLine), &nCount) != 0 ||
                !fnParse(std::string_view(szLine), pPoints + static_cast<size_t>(nDone) * sLayout.nRecordSize))
                break;
        }
        nPointsLeft = nDone < nPoints ? 0 : nPointsLeft - nDone;
        return nDone;
    });
}
