#pragma once

// Shared by the PCD, PLY and LAS tests: point lines of any layout built from
// plain values, writing them through a file object, reading every batch
// back, and running an outside tool when it is installed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "IQmLaserFile.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "QmTestFiles.h"
#include "files/QmPointLayout.h"
#include "kernel/QmUniqueRef.h"

struct SQmTestPoint
{
    double x, y, z;
    unsigned char aRGBA[4];
};

// Records of one layout; the word of a grey layout takes the red byte as its
// level and the alpha byte as its top byte.
class CQmTestCloud
{
public:
    CQmTestCloud(int nType, const std::vector<SQmTestPoint>& aPoints) : m_sLayout(*QmPointLayout(nType))
    {
        m_aBytes.resize(aPoints.size() * m_sLayout.nRecordSize);
        for (size_t i = 0; i < aPoints.size(); ++i) {
            const SQmTestPoint& sPoint = aPoints[i];
            unsigned int nWord = 0;
            if (m_sLayout.eWord == kePointWord_Gray)
                nWord = sPoint.aRGBA[0] | static_cast<unsigned int>(sPoint.aRGBA[3]) << 24;
            else
                std::memcpy(&nWord, sPoint.aRGBA, 4);
            QmWritePoint(m_sLayout, &m_aBytes[i * m_sLayout.nRecordSize], {sPoint.x, sPoint.y, sPoint.z}, nWord, 7);
        }
        m_sLine.p3DPoint = m_aBytes.data();
        m_sLine.nPointCount = static_cast<int>(aPoints.size());
    }
    const SQmLaserLineData& Line() const { return m_sLine; }

private:
    SQmPointLayout m_sLayout;
    std::vector<unsigned char> m_aBytes;
    SQmLaserLineData m_sLine{};
};

// n points on a small grid with colours that differ from point to point.
inline std::vector<SQmTestPoint> QmTestGrid(int nCount)
{
    std::vector<SQmTestPoint> aPoints;
    for (int i = 0; i < nCount; ++i)
        aPoints.push_back({0.25 * (i % 97),
                           -1.5 + 0.125 * (i / 97),
                           100.0 + 0.5 * (i % 13),
                           {static_cast<unsigned char>(i), static_cast<unsigned char>(3 * i),
                            static_cast<unsigned char>(255 - i), 200}});
    return aPoints;
}

// What a reader handed out: each batch's size and every point's values.
struct SQmReadBack
{
    std::vector<int> aBatches;
    std::vector<SQmKP3DPoint> aPoints;
    std::vector<unsigned int> aWords;
    int nAttach = keErrUnknown;
};

inline SQmReadBack QmReadAll(IQmLaserFile* pFile, const std::string& szPath, int nType)
{
    SQmReadBack sBack;
    sBack.nAttach = pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Read);
    if (sBack.nAttach != keErrSuccess)
        return sBack;
    const SQmPointLayout& sLayout = *QmPointLayout(nType);
    int nValid = 0;
    while (const SQmLaserLineData* pLine = pFile->ReadLaserLine(nValid)) {
        EXPECT_EQ(pLine->p2DPoint, nullptr);
        EXPECT_GT(pLine->nPointCount, 0);
        sBack.aBatches.push_back(pLine->nPointCount);
        for (int i = 0; i < pLine->nPointCount; ++i) {
            const unsigned char* pRecord = pLine->p3DPoint + static_cast<size_t>(i) * sLayout.nRecordSize;
            sBack.aPoints.push_back(QmReadCoordinates(sLayout, pRecord));
            sBack.aWords.push_back(QmReadWord(sLayout, pRecord));
        }
    }
    EXPECT_EQ(pFile->ReadLaserLine(nValid), nullptr);
    pFile->Detach();
    return sBack;
}

inline int QmWriteLines(IQmLaserFile* pFile, const std::string& szPath, int nType,
                        const std::vector<const CQmTestCloud*>& aLines)
{
    const int nAttach = pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Write);
    if (nAttach != keErrSuccess)
        return nAttach;
    for (const CQmTestCloud* pLine : aLines)
        EXPECT_EQ(pFile->WriteLaserLine(pLine->Line()), keErrSuccess);
    pFile->Detach();
    return keErrSuccess;
}

inline unsigned int QmRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    return r | g << 8 | b << 16 | static_cast<unsigned int>(a) << 24;
}

// Whether a program of that name is on the path.
inline bool QmHasTool(const char* szTool)
{
    const std::string strCommand = std::string("command -v ") + szTool + " >/dev/null 2>&1";
    return std::system(strCommand.c_str()) == 0;
}

// Runs a shell command quietly; its exit code.
inline int QmRunQuiet(const std::string& strCommand)
{
    const int nStatus = std::system((strCommand + " >/dev/null 2>&1").c_str());
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// The file cut to each length below its size in turn: reading never fails
// badly and gives fewer points (or, when only the final line feed of a text
// file is cut, as many), each of them one of the whole file's points
// in its place, never a zero standing in for a missing one. In a text file
// the last point may be cut inside its line, and reads as the shorter number.
template <typename TCreate>
void QmExpectEveryCutReadsFewer(TCreate&& fnCreate, const std::string& szPath, const std::string& szCut, int nType,
                                bool bText)
{
    QmUniqueRef<IQmLaserFile> pHolder;
    ASSERT_TRUE(fnCreate(pHolder.Put()));
    IQmLaserFile* pFile = pHolder.Get();
    const SQmReadBack sFull = QmReadAll(pFile, szPath, nType);
    ASSERT_FALSE(sFull.aPoints.empty());
    const std::vector<unsigned char> aBytes = QmReadBytes(szPath);
    for (size_t nLength = 0; nLength < aBytes.size(); ++nLength) {
        SCOPED_TRACE("cut at " + std::to_string(nLength));
        QmWriteBytes(szCut, std::vector<unsigned char>(aBytes.begin(), aBytes.begin() + nLength));
        const SQmReadBack sBack = QmReadAll(pFile, szCut, nType);
        // Cutting only the last line feed of a text file leaves every point.
        if (bText)
            ASSERT_LE(sBack.aPoints.size(), sFull.aPoints.size());
        else
            ASSERT_LT(sBack.aPoints.size(), sFull.aPoints.size());
        const size_t nExact = bText && !sBack.aPoints.empty() ? sBack.aPoints.size() - 1 : sBack.aPoints.size();
        for (size_t i = 0; i < nExact; ++i) {
            ASSERT_EQ(sBack.aPoints[i].x, sFull.aPoints[i].x);
            ASSERT_EQ(sBack.aPoints[i].y, sFull.aPoints[i].y);
            ASSERT_EQ(sBack.aPoints[i].z, sFull.aPoints[i].z);
            ASSERT_EQ(sBack.aWords[i], sFull.aWords[i]);
        }
    }
}

// The fixture of one point-cloud format's tests: a fresh file object made by
// pfnCreate, a folder of its own, and files written through the object or
// by hand.
template <bool (*pfnCreate)(IQmLaserFile**)>
class CQmPointCloudFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(pfnCreate(&m_pFile)); }
    void TearDown() override { QmSafeRelease(&m_pFile); }

    void SetBinary(bool bBinary)
    {
        const unsigned char byValue = bBinary ? 1 : 0;
        ASSERT_EQ(m_pFile->SetParam(keLaserFileParam_BinaryData, &byValue, 1), keErrSuccess);
    }

    // The points as one line of layout nType.
    std::string Write(const std::string& strName, int nType, const std::vector<SQmTestPoint>& aPoints)
    {
        const CQmTestCloud sCloud(nType, aPoints);
        const std::string strPath = m_sDir.Path(strName);
        EXPECT_EQ(QmWriteLines(m_pFile, strPath, nType, {&sCloud}), keErrSuccess);
        return strPath;
    }
    // The same with binary or ascii data, for the formats that have both.
    std::string Write(const std::string& strName, int nType, bool bBinary, const std::vector<SQmTestPoint>& aPoints)
    {
        SetBinary(bBinary);
        return Write(strName, nType, aPoints);
    }

    std::string Fixture(const std::string& strName, const std::vector<unsigned char>& aBytes)
    {
        const std::string strPath = m_sDir.Path(strName);
        QmWriteBytes(strPath, aBytes);
        return strPath;
    }

    CQmTempDir m_sDir;
    IQmLaserFile* m_pFile = nullptr;
};
