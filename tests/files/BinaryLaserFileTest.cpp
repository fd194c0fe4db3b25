// Writing the binary laser-line file, compared with bytes built by hand, and
// reading it back in the layout it was written in.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BinaryLaserTestData.h"
#include "CQmBinaryLaserFile.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "QmTestFiles.h"

namespace {

// The fixture gives each test a new file object and a temporary directory of its own. TearDown
// runs before the members are destroyed, so the object lets go of its file before m_sDir goes
// away. A test may release m_pFile itself, as ReleaseWithoutDetachCompletesTheFile does, so the
// pointer must then be left in a state that TearDown can release again.
class BinaryLaserFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(CQmBinaryLaserFile::CreateInstance(&m_pFile)); }
    void TearDown() override { QmSafeRelease(&m_pFile); }

    // Writes the lines into a new file and returns its path. Detach comes before the return
    // because callers compare the bytes at once and attach the same object again. The checks are
    // EXPECT, as an ASSERT needs a function that returns void. The layout is an int so that looped
    // and parameterised tests can pass plain numbers.
    std::string Write(const std::string& szName, int nType, const std::vector<SQmTestLine>& aLines)
    {
        const std::string szPath = m_sDir.Path(szName);
        EXPECT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Write),
                  keErrSuccess);
        for (const SQmTestLine& sLine : aLines)
            EXPECT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrSuccess);
        m_pFile->Detach();
        return szPath;
    }

    CQmTempDir m_sDir;
    IQmLaserFile* m_pFile = nullptr;
};

// sRead carries bare pointers without sizes, so the byte counts come from the written line. The
// arrays are compared after the pointer checks, which leave this function when an array is missing
// or unexpected and so keep memcmp away from null. Such a failure ends this helper but not the
// calling test.
void ExpectLineEquals(const SQmLaserLineData& sRead, const SQmTestLine& sWritten)
{
    EXPECT_EQ(sRead.nPointCount, sWritten.nCount);
    EXPECT_EQ(sRead.dAttr1, sWritten.dAttr1);
    EXPECT_EQ(sRead.dAttr2, sWritten.dAttr2);
    EXPECT_EQ(sRead.nAttr3, sWritten.nAttr3);
    EXPECT_EQ(sRead.nTimeStamp, sWritten.nTimeStamp);
    EXPECT_EQ(sRead.nAttr4, sWritten.nAttr4);
    EXPECT_EQ(sRead.fSwingAngle, 0.0f);
    for (unsigned char byReserved : sRead.byReserved)
        EXPECT_EQ(byReserved, 0);
    // A line with no points comes back with two null arrays, whatever its flags say: a count of 0
    // leaves no array to hand out.
    const bool bPoints = sWritten.nCount > 0 && sWritten.bPoints;
    const bool b2D = sWritten.nCount > 0 && sWritten.b2D;
    ASSERT_EQ(sRead.p3DPoint != nullptr, bPoints);
    ASSERT_EQ(sRead.p2DPoint != nullptr, b2D);
    if (bPoints) {
        EXPECT_EQ(0, std::memcmp(sRead.p3DPoint, sWritten.aPoints.data(), sWritten.aPoints.size()));
    }
    if (b2D) {
        EXPECT_EQ(0, std::memcmp(sRead.p2DPoint, sWritten.a2D.data(), sWritten.a2D.size()));
    }
}

TEST_F(BinaryLaserFileTest, EmptyFileIsTheHeadAndTheTrailer)
{
    const std::string szPath = Write("empty.bin", keResultDataType_3DPointF, {});
    const std::vector<unsigned char> aBytes = QmReadBytes(szPath);
    EXPECT_EQ(aBytes, QmTestFile(1, 0.0, 0, {}));
    ASSERT_EQ(aBytes.size(), 126u);
    unsigned int nTrailerDistance = 0;
    // The distance counts from the end of its own field, which stands at 39 and takes 4 bytes. So
    // 43 + 45 = 88 is where the trailer starts, and its 38 bytes end the file at 126.
    std::memcpy(&nTrailerDistance, aBytes.data() + 39, 4);
    EXPECT_EQ(nTrailerDistance, 45u);
    EXPECT_TRUE(CQmBinaryLaserFile::IsSupportFile(szPath.c_str()));

    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrSuccess);
    // 7 is a marker: a read that returns null must leave nValid alone, also when it is repeated.
    int nValid = 7;
    EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(nValid, 7);
}

class BinaryLaserLayoutTest : public BinaryLaserFileTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(BinaryLaserLayoutTest, LinesAreStoredAsTheyLieInMemoryAndReadBack)
{
    const int nType = GetParam();
    // The five lines cover different record shapes: both arrays, no points at all, points alone,
    // image positions alone, and neither array although the count is 2.
    std::vector<SQmTestLine> aLines = {QmTestLine(nType, 3, 1), QmTestLine(nType, 0, 2), QmTestLine(nType, 2, 3),
                                       QmTestLine(nType, 1, 4), QmTestLine(nType, 2, 5)};
    aLines[2].b2D = false;
    aLines[3].bPoints = false;
    aLines[4].bPoints = aLines[4].b2D = false;
    const double dSpeed = 12.5;
    ASSERT_EQ(m_pFile->SetParam(keLaserFileParam_ScanSpeed, reinterpret_cast<const unsigned char*>(&dSpeed), 8),
              keErrSuccess);
    const std::string szPath = Write("layout.bin", nType, aLines);

    std::vector<unsigned char> aLineData;
    for (const SQmTestLine& sLine : aLines) {
        const std::vector<unsigned char> aRecord = QmTestRecord(sLine);
        aLineData.insert(aLineData.end(), aRecord.begin(), aRecord.end());
    }
    EXPECT_EQ(QmReadBytes(szPath), QmTestFile(nType, dSpeed, 5, aLineData));
    EXPECT_TRUE(CQmBinaryLaserFile::IsSupportFile(szPath.c_str()));

    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Read), keErrSuccess);
    for (size_t i = 0; i < aLines.size(); ++i) {
        SCOPED_TRACE(i);
        int nValid = 0;
        const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(nValid, 1);
        ExpectLineEquals(*pLine, aLines[i]);
    }
    int nValid = 0;
    EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(nValid, 0);
    m_pFile->Detach();

    // Written again from what was read: the same bytes.
    std::vector<SQmTestLine> aReadLines;
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Read), keErrSuccess);
    IQmLaserFile* pCopy = nullptr;
    ASSERT_TRUE(CQmBinaryLaserFile::CreateInstance(&pCopy));
    const std::string szCopy = m_sDir.Path("copy.bin");
    // The copy has its own object, which knows nothing of the speed in the file being read.
    // Without this call the two heads would differ.
    ASSERT_EQ(pCopy->SetParam(keLaserFileParam_ScanSpeed, reinterpret_cast<const unsigned char*>(&dSpeed), 8),
              keErrSuccess);
    ASSERT_EQ(pCopy->Attach(szCopy.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Write), keErrSuccess);
    while (const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid))
        EXPECT_EQ(pCopy->WriteLaserLine(*pLine), keErrSuccess);
    // Releasing the writer completes the copy, so this must come before the bytes are compared.
    QmSafeRelease(&pCopy);
    EXPECT_EQ(QmReadBytes(szCopy), QmReadBytes(szPath));
}

// Range leaves out its upper end: layouts 0 to 6 run, the ones GetDataSize has sizes for.
INSTANTIATE_TEST_SUITE_P(AllLayouts, BinaryLaserLayoutTest, ::testing::Range(0, 7));

TEST_F(BinaryLaserFileTest, TwoPointLineOfLayoutOneTakes102Bytes)
{
    // The record is 4 bytes of header length, 40 of header, a flag and 2 * 12 bytes of points, a
    // flag and 2 * 16 bytes of image positions: 4 + 40 + 1 + 24 + 1 + 32 = 102. The trailer
    // distance grows by the same amount, from 45 to 147.
    const std::string szPath = Write("two.bin", keResultDataType_3DPointF, {QmTestLine(1, 2, 9)});
    const std::vector<unsigned char> aBytes = QmReadBytes(szPath);
    ASSERT_EQ(aBytes.size(), 126u + 102u);
    unsigned int nTrailerDistance = 0;
    unsigned int nLineDataLength = 0;
    unsigned int nLineCount = 0;
    std::memcpy(&nTrailerDistance, aBytes.data() + 39, 4);
    std::memcpy(&nLineDataLength, aBytes.data() + 55, 4);
    std::memcpy(&nLineCount, aBytes.data() + 72, 4);
    EXPECT_EQ(nTrailerDistance, 147u);
    EXPECT_EQ(nLineDataLength, 102u);
    EXPECT_EQ(nLineCount, 1u);
}

TEST_F(BinaryLaserFileTest, ReleaseWithoutDetachCompletesTheFile)
{
    const std::vector<SQmTestLine> aLines = {QmTestLine(5, 4, 1), QmTestLine(5, 1, 2)};
    const std::string szDetached = Write("detached.bin", 5, aLines);

    const std::string szReleased = m_sDir.Path("released.bin");
    ASSERT_EQ(m_pFile->Attach(szReleased.c_str(), keResultDataType_PointXYZI, keFileAttach_Write), keErrSuccess);
    for (const SQmTestLine& sLine : aLines)
        ASSERT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrSuccess);
    // No Detach here: the release alone has to finish the file. The bytes can match because the
    // enum value used above is layout 5 as well, and the head stores the layout.
    QmSafeRelease(&m_pFile);
    EXPECT_EQ(QmReadBytes(szReleased), QmReadBytes(szDetached));
}

TEST_F(BinaryLaserFileTest, ScanSpeedReachesTheFileOnlyWhenSetBeforeAttach)
{
    const double dEarly = 250.75;
    const double dLate = 99.0;
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_ScanSpeed, reinterpret_cast<const unsigned char*>(&dEarly), 8),
              keErrSuccess);
    // Fewer than 8 bytes leave the speed as it is.
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_ScanSpeed, reinterpret_cast<const unsigned char*>(&dLate), 7),
              keErrSuccess);
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_ScanSpeed, nullptr, 8), keErrInvalidParam);
    const std::string szPath = m_sDir.Path("speed.bin");
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_PointXYZ, keFileAttach_Write), keErrSuccess);
    // The call succeeds on an attached file but changes nothing in it: the head keeps the 250.75
    // that was set when Attach ran.
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_ScanSpeed, reinterpret_cast<const unsigned char*>(&dLate), 8),
              keErrSuccess);
    m_pFile->Detach();
    EXPECT_EQ(QmReadBytes(szPath), QmTestFile(2, dEarly, 0, {}));

    for (EQmLaserFileParam eParam :
         {keLaserFileParam_BinaryData, keLaserFileParam_PointCount, keLaserFileParam_HasSwingAngle}) {
        const unsigned char aValue[8] = {1};
        EXPECT_EQ(m_pFile->SetParam(eParam, aValue, sizeof(aValue)), keErrFileParamNotSupport);
    }
}

TEST_F(BinaryLaserFileTest, WriterRefusesWhatItCannotStore)
{
    SQmTestLine sLine = QmTestLine(1, 2, 1);
    EXPECT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrFileRead);

    // A layout without record sizes is refused before the file is made.
    for (int nType : {-1, 7, 1000}) {
        const std::string szPath = m_sDir.Path("type" + std::to_string(nType) + ".bin");
        EXPECT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Write),
                  keErrUnknown);
        EXPECT_FALSE(std::filesystem::exists(szPath));
    }

    const std::string szPath = m_sDir.Path("refused.bin");
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Write), keErrSuccess);
    // A second Attach is refused while the first is open, and the first stays usable, as the
    // checks below go on with it.
    EXPECT_EQ(m_pFile->Attach(m_sDir.Path("other.bin").c_str(), keResultDataType_3DPointF, keFileAttach_Write),
              keErrFileAttach);
    sLine.nCount = -1;
    EXPECT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrInvalidParam);
    m_pFile->Detach();
    EXPECT_EQ(QmReadBytes(szPath), QmTestFile(1, 0.0, 0, {}));

    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrSuccess);
    sLine.nCount = 2;
    EXPECT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrFileRead);
    EXPECT_EQ(m_pFile->WriteFile("raw"), keErrFileRead);
    m_pFile->Detach();
    EXPECT_EQ(QmReadBytes(szPath), QmTestFile(1, 0.0, 0, {}));
}

TEST_F(BinaryLaserFileTest, LineBeyondFourGiBIsRefusedWhole)
{
    // 2^30 layout-1 records: 12 GiB of points and 16 GiB of positions, sizes
    // that wrap to 0 in 32 bits. The line is refused before any of its bytes
    // is read or written, and the lines around it make a sound file.
    const SQmTestLine sBefore = QmTestLine(1, 2, 1);
    const SQmTestLine sAfter = QmTestLine(1, 1, 2);
    // View hands out pointers into sHuge, which therefore has to stay alive. The count is raised
    // in the view alone, so the arrays still hold one record and a writer that used the claimed
    // size would run far past them.
    SQmTestLine sHuge = QmTestLine(1, 1, 3);
    SQmLaserLineData sHugeLine = sHuge.View();
    sHugeLine.nPointCount = 0x40000000;

    const std::string szPath = m_sDir.Path("huge.bin");
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Write), keErrSuccess);
    EXPECT_EQ(m_pFile->WriteLaserLine(sBefore.View()), keErrSuccess);
    EXPECT_EQ(m_pFile->WriteLaserLine(sHugeLine), keErrUnknown);
    EXPECT_EQ(m_pFile->WriteLaserLine(sAfter.View()), keErrSuccess);
    m_pFile->Detach();

    CQmByteBuilder sLineData;
    sLineData.Raw(QmTestRecord(sBefore)).Raw(QmTestRecord(sAfter));
    EXPECT_EQ(QmReadBytes(szPath), QmTestFile(1, 0.0, 2, sLineData.Bytes()));
}

TEST_F(BinaryLaserFileTest, RawAccessGoesToTheSameStream)
{
    EXPECT_EQ(m_pFile->GetReadPos(), keErrDeviceNotSupport);
    EXPECT_EQ(m_pFile->SetReadPos(0, IQmFile::keFileOffset_Begin), keErrDeviceNotSupport);
    EXPECT_EQ(m_pFile->GetFileSize(), keErrDeviceNotSupport);

    // Raw bytes written between lines become part of the line data.
    const std::string szPath = m_sDir.Path("raw.bin");
    // This Attach takes no layout, and the head then holds layout 0. The 4 raw bytes count towards
    // the line data length while the line count stays 0.
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keFileAttach_Write), keErrSuccess);
    EXPECT_EQ(m_pFile->WriteFile("mark"), keErrSuccess);
    m_pFile->Detach();
    EXPECT_EQ(QmReadBytes(szPath), QmTestFile(0, 0.0, 0, QmBytesOf("mark")));

    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keFileAttach_Read), keErrSuccess);
    char aRaw[4];
    unsigned int nRead = 0;
    // Attaching for reading leaves the stream at the start of the line data, so the first raw read
    // returns the mark and not the head.
    ASSERT_EQ(m_pFile->ReadFile(aRaw, sizeof(aRaw), &nRead), keErrSuccess);
    EXPECT_EQ(std::string(aRaw, nRead), "mark");
}

TEST_F(BinaryLaserFileTest, AttachKeepsAFirstAttachmentAndRefusesMissingFiles)
{
    const std::string szPath = Write("kept.bin", 1, {QmTestLine(1, 2, 1)});
    // The failed Attach must leave the object free, or the Attach of the existing file below would
    // be refused.
    EXPECT_EQ(m_pFile->Attach(m_sDir.Path("missing.bin").c_str(), keResultDataType_3DPointF, keFileAttach_Read),
              keErrFileAttach);
    EXPECT_FALSE(CQmBinaryLaserFile::IsSupportFile(m_sDir.Path("missing.bin").c_str()));
    EXPECT_FALSE(CQmBinaryLaserFile::IsSupportFile(nullptr));
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrSuccess);
    EXPECT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrFileAttach);
    // The refused second Attach must not move or close the first: its single line is still
    // delivered, then null.
    int nValid = 0;
    ASSERT_NE(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
}

TEST(BinaryLaserFileSizes, GetDataSizeGivesTheRecordSizesOfEachLayout)
{
    for (int nType = 0; nType < 7; ++nType) {
        SCOPED_TRACE(nType);
        int nPointSize = 0;
        int n2DSize = 0;
        CQmBinaryLaserFile::GetDataSize(static_cast<EQmResultDataType>(nType), nPointSize, n2DSize);
        EXPECT_EQ(static_cast<unsigned int>(nPointSize), QmTestPointSize(nType));
        EXPECT_EQ(static_cast<unsigned int>(n2DSize), QmTest2DSize(nType));
    }
    // Layout 7 has no sizes, and the negative start values show that both outputs are left as they
    // were.
    int nPointSize = -5;
    int n2DSize = -6;
    CQmBinaryLaserFile::GetDataSize(static_cast<EQmResultDataType>(7), nPointSize, n2DSize);
    EXPECT_EQ(nPointSize, -5);
    EXPECT_EQ(n2DSize, -6);
    EXPECT_FALSE(CQmBinaryLaserFile::CreateInstance(nullptr));
}

} // namespace
