/*
 * Reads binary point records batch by batch. QmReadRecordBatch takes its size from QmBatchRecords,
 * then reads into aScratch and decodes from there into the locked block inside the callback it
 * gives QmFillBatch. nPointsLeft carries the progress from call to call.
 */
#include "files/QmPointBatch.h"

#include "QmErrorCodes.h"

unsigned int QmBatchRecords(const CQmBasicFile& sFile, unsigned int nPointsLeft, unsigned int nRecordSize)
{
    // Avoids dividing by zero; the 0 also makes QmFillBatch return before the callback divides by
    // the same size.
    if (nRecordSize == 0)
        return 0;
    // A partial record at the end is dropped: 100 bytes of 30-byte records give 3.
    unsigned int nRecords = sFile.BytesLeft() / nRecordSize;
    if (nRecords > nPointsLeft)
        nRecords = nPointsLeft;
    return nRecords < c_nBatchPoints ? nRecords : c_nBatchPoints;
}

SQmLaserLineData* QmReadRecordBatch(CQmBasicFile& sFile, std::vector<unsigned char>& aScratch,
                                    const SQmRecordDecoder& sDecoder, const SQmPointLayout& sLayout, bool bColour,
                                    unsigned int& nPointsLeft, IQmMemBlock*& pBlock, SQmLaserLineData& sLine)
{
    const unsigned int nWanted = nPointsLeft < c_nBatchPoints ? nPointsLeft : c_nBatchPoints;
    const unsigned int nRecords = QmBatchRecords(sFile, nPointsLeft, sDecoder.nRecordSize);
    // Fewer whole records than announced: the file ends with this batch.
    const bool bLast = nRecords < nWanted;
    const size_t nBytes = static_cast<size_t>(nRecords) * sDecoder.nRecordSize;
    // Only grows, so later batches reuse the memory.
    if (aScratch.size() < nBytes)
        aScratch.resize(nBytes);
    // 5000 points go out as 2048, 2048 and 904.
    nPointsLeft -= nRecords;
    if (bLast)
        nPointsLeft = 0;
    // Zeroing is skipped when decoding fills the points itself.
    return QmFillBatch(pBlock, sLine, sLayout, nRecords, !QmDecodeFillsPoints(sLayout, bColour),
                       [&](unsigned char* pPoints) -> unsigned int {
                           unsigned int nRead = 0;
                           if (sFile.ReadBlock(reinterpret_cast<char*>(aScratch.data()),
                                               static_cast<unsigned int>(nBytes), &nRead) != keErrSuccess)
                               nRead = 0;
                           const unsigned int nWhole = nRead / sDecoder.nRecordSize;
                           // A read that fails or falls short ends the data.
                           if (nWhole < nRecords)
                               nPointsLeft = 0;
                           QmDecodeRecords(sDecoder, aScratch.data(), nWhole, sLayout, pPoints, bColour);
                           return nWhole;
                       });
}
