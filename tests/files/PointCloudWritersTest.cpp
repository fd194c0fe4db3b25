// What the PCD, PLY and LAS writers share: text in the "C" locale whatever
// the application set, and a Detach that cannot write every byte says so.
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmLasFile.h"
#include "CQmPcdFile.h"
#include "CQmPlyFile.h"
#include "PointCloudTestKit.h"
#include "QmLogUtils.h"
#include "logging/QmStandInLog.h"

namespace {

struct SQmFormat
{
    const char* szName;
    bool (*pfnCreate)(IQmLaserFile**);
    bool bText; // has an ascii data mode
};

const SQmFormat c_aFormats[] = {
    {"pcd", CQmPcdFile::CreateInstance, true},
    {"ply", CQmPlyFile::CreateInstance, true},
    {"las", CQmLasFile::CreateInstance, false},
};

std::vector<unsigned char> WriteAscii(const SQmFormat& sFormat, const std::string& strPath)
{
    QmUniqueRef<IQmLaserFile> pFile;
    EXPECT_TRUE(sFormat.pfnCreate(pFile.Put()));
    const unsigned char byAscii = 0;
    pFile->SetParam(keLaserFileParam_BinaryData, &byAscii, 1);
    const CQmTestCloud sCloud(keResultDataType_PointRGBA_D, {{1.5, -2.25, 1e6 + 0.125, {1, 2, 3, 4}}});
    EXPECT_EQ(QmWriteLines(pFile.Get(), strPath, keResultDataType_PointRGBA_D, {&sCloud}), keErrSuccess);
    return QmReadBytes(strPath);
}

// Sets a locale for the whole process for the test's length and restores "C".
class CQmProcessLocale
{
public:
    explicit CQmProcessLocale(const char* szName) : m_bSet(std::setlocale(LC_ALL, szName) != nullptr) {}
    ~CQmProcessLocale() { std::setlocale(LC_ALL, "C"); }
    bool IsSet() const { return m_bSet; }

private:
    bool m_bSet;
};

TEST(PointCloudWritersTest, TextIsTheSameUnderACommaDecimalLocale)
{
    CQmTempDir sDir;
    std::vector<std::vector<unsigned char>> aInC;
    for (const SQmFormat& sFormat : c_aFormats)
        aInC.push_back(WriteAscii(sFormat, sDir.Path(std::string("c.") + sFormat.szName)));
    const CQmProcessLocale sLocale("de_DE.UTF-8");
    if (!sLocale.IsSet())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    for (size_t i = 0; i < std::size(c_aFormats); ++i) {
        const SQmFormat& sFormat = c_aFormats[i];
        SCOPED_TRACE(sFormat.szName);
        const std::string strPath = sDir.Path(std::string("de.") + sFormat.szName);
        EXPECT_EQ(WriteAscii(sFormat, strPath), aInC[i]);
        QmUniqueRef<IQmLaserFile> pFile;
        ASSERT_TRUE(sFormat.pfnCreate(pFile.Put()));
        const SQmReadBack sBack = QmReadAll(pFile.Get(), strPath, keResultDataType_PointRGBA_D);
        ASSERT_EQ(sBack.aPoints.size(), 1u);
        EXPECT_EQ(sBack.aPoints[0].y, -2.25);
        // LAS keeps hundredths.
        EXPECT_NEAR(sBack.aPoints[0].z, sFormat.bText ? 1e6 + 0.125 : 1e6 + 0.12, 1e-6);
    }
}

TEST(PointCloudWritersTest, ADetachThatCannotWriteEveryByteIsLoggedWithThePath)
{
    CQmStandInLog sLog;
    ASSERT_TRUE(sLog.IsOpen()) << "libQmLog.so must be on the library path";
    sLog.Reset();
    ASSERT_EQ(QmLogUtils::Init(), 0);
    // The device takes the file open and every flag, and fails every write.
    const std::string strPath = "/dev/full";
    for (const SQmFormat& sFormat : c_aFormats) {
        SCOPED_TRACE(sFormat.szName);
        QmUniqueRef<IQmLaserFile> pFile;
        ASSERT_TRUE(sFormat.pfnCreate(pFile.Put()));
        ASSERT_EQ(pFile->Attach(strPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Write), keErrSuccess);
        const CQmTestCloud sCloud(keResultDataType_PointXYZRGBA, QmTestGrid(3));
        EXPECT_EQ(pFile->WriteLaserLine(sCloud.Line()), keErrSuccess); // still in the byte file's buffer
        sLog.Reset();
        // A release detaches as Detach does.
        pFile.Reset();
        const std::vector<SQmStandInLogRecord> aRecords = sLog.Records();
        ASSERT_EQ(aRecords.size(), 1u);
        EXPECT_EQ(aRecords[0].nLevel, keLogLevel_Failure);
        EXPECT_NE(aRecords[0].strText.find(strPath), std::string::npos) << aRecords[0].strText;
    }
    // A line too large for the buffer fails at once and is answered.
    QmUniqueRef<IQmLaserFile> pFile;
    ASSERT_TRUE(CQmPlyFile::CreateInstance(pFile.Put()));
    ASSERT_EQ(pFile->Attach(strPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Write), keErrSuccess);
    const CQmTestCloud sLarge(keResultDataType_PointXYZRGBA, QmTestGrid(200000));
    EXPECT_EQ(pFile->WriteLaserLine(sLarge.Line()), keErrUnknown);
    pFile.Reset();
    QmLogUtils::Destroy();
}

} // namespace
