#pragma once

// Lines of any layout for the text-format tests, with their arrays held by
// value, and the small steps every text-format test repeats.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IQmLaserFile.h"
#include "QmErrorCodes.h"
#include "QmTestFiles.h"
#include "files/QmPointLayout.h"

// One point as a test gives it: coordinates, the layout's word, image positions.
struct SQmTextTestPoint
{
    SQmKP3DPoint sPoint;
    unsigned int nWord;
    SQmKP2DLRPoint sPosition;
};

struct SQmTextTestLine
{
    int nType = 0;
    int nCount = 0;
    bool b2D = true;
    unsigned long long nTimeStamp = 0;
    float fSwingAngle = 0;
    std::vector<unsigned char> aPoints;
    std::vector<unsigned char> a2D;

    SQmTextTestLine(int nLayout, const std::vector<SQmTextTestPoint>& aGiven, unsigned long long nStamp = 0)
        : nType(nLayout), nCount(static_cast<int>(aGiven.size())), nTimeStamp(nStamp)
    {
        const SQmPointLayout& sLayout = *QmPointLayout(nLayout);
        aPoints.resize(aGiven.size() * sLayout.nRecordSize);
        a2D.resize(aGiven.size() * sLayout.n2DRecordSize);
        for (size_t i = 0; i < aGiven.size(); ++i) {
            QmWritePoint(sLayout, aPoints.data() + i * sLayout.nRecordSize, aGiven[i].sPoint, aGiven[i].nWord,
                         static_cast<int>(i));
            QmWrite2DPosition(sLayout, a2D.data() + i * sLayout.n2DRecordSize, aGiven[i].sPosition,
                              static_cast<int>(i));
        }
    }

    SQmLaserLineData View() const
    {
        SQmLaserLineData sLine{};
        sLine.p3DPoint = nCount > 0 ? const_cast<unsigned char*>(aPoints.data()) : nullptr;
        sLine.p2DPoint = nCount > 0 && b2D ? const_cast<unsigned char*>(a2D.data()) : nullptr;
        sLine.nPointCount = nCount;
        sLine.nTimeStamp = nTimeStamp;
        sLine.fSwingAngle = fSwingAngle;
        return sLine;
    }
};

inline std::string QmTextOf(const std::string& szPath)
{
    const std::vector<unsigned char> aBytes = QmReadBytes(szPath);
    return {aBytes.begin(), aBytes.end()};
}

inline void QmWriteText(const std::string& szPath, const std::string& szText)
{
    QmWriteBytes(szPath, QmBytesOf(szText));
}

// Writes the lines through the file object and detaches it.
inline void QmWriteLines(IQmLaserFile* pFile, const std::string& szPath, int nType,
                         const std::vector<SQmLaserLineData>& aLines)
{
    ASSERT_EQ(pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Write), keErrSuccess);
    for (const SQmLaserLineData& sLine : aLines)
        EXPECT_EQ(pFile->WriteLaserLine(sLine), keErrSuccess);
    pFile->Detach();
}

// Reads every line of szFrom as nType and writes them to szTo through a
// second object: the text a reader and a writer agree on.
inline void QmCopyLines(IQmLaserFile* pReader, IQmLaserFile* pWriter, const std::string& szFrom,
                        const std::string& szTo, int nType)
{
    ASSERT_EQ(pReader->Attach(szFrom.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Read), keErrSuccess);
    ASSERT_EQ(pWriter->Attach(szTo.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Write), keErrSuccess);
    int nValid = 0;
    while (const SQmLaserLineData* pLine = pReader->ReadLaserLine(nValid))
        EXPECT_EQ(pWriter->WriteLaserLine(*pLine), keErrSuccess);
    pWriter->Detach();
    pReader->Detach();
}

struct SQmProbeCase
{
    std::string szText;
    bool bSupported;
};

// Each text stored as a file and shown to the probe; a missing file is refused.
inline void QmExpectProbes(bool (*pfnIsSupportFile)(const char*), const std::vector<SQmProbeCase>& aCases)
{
    CQmTempDir sDir;
    for (const SQmProbeCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szText);
        const std::string szPath = sDir.Path("probe.txt");
        QmWriteText(szPath, sCase.szText);
        EXPECT_EQ(pfnIsSupportFile(szPath.c_str()), sCase.bSupported);
    }
    EXPECT_FALSE(pfnIsSupportFile(sDir.Path("missing.txt").c_str()));
}

struct SQmAttachFailure
{
    const char* szName;
    std::string szText;
    int nType;
    int nExpected;
};

// Each text refused by Attach for reading with its code: no line is read, and
// the object is detached, so a valid file attaches next.
inline void QmExpectAttachFailures(IQmLaserFile* pFile, const std::string& szValidText,
                                   const std::vector<SQmAttachFailure>& aCases)
{
    CQmTempDir sDir;
    const std::string szValid = sDir.Path("valid.txt");
    const std::string szPath = sDir.Path("refused.txt");
    QmWriteText(szValid, szValidText);
    for (const SQmAttachFailure& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        QmWriteText(szPath, sCase.szText);
        EXPECT_EQ(pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(sCase.nType), keFileAttach_Read),
                  sCase.nExpected);
        int nValid = 0;
        EXPECT_EQ(pFile->ReadLaserLine(nValid), nullptr);
        EXPECT_EQ(pFile->Attach(szValid.c_str(), keResultDataType_PointXYZ, keFileAttach_Read), keErrSuccess);
        pFile->Detach();
    }
    EXPECT_EQ(pFile->Attach(sDir.Path("missing.txt").c_str(), keFileAttach_Read), keErrFileAttach);
}
