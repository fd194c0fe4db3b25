// The PCD file: the header and records as written, every layout read back,
// files that PCL and Open3D write, headers that are refused, and files cut
// short.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmPcdFile.h"
#include "PointCloudTestKit.h"

namespace {

// Two routes lead into the reader here. Tests either let Write produce a file from points, then
// compare its bytes or read it back with QmReadAll, or they build the bytes by hand from Header
// and Append, save them through Fixture and attach to the result. The colour word ties both routes
// together: blue is the lowest byte, then green, red and alpha, so expected values are worked out
// from that order. Header itself returns only text ending after the DATA line, and the caller adds
// the records.
std::string Header(const std::string& strFields, const std::string& strSizes, const std::string& strTypes,
                   const std::string& strCounts, unsigned int nPoints, const std::string& strData)
{
    std::string strText = "# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\nFIELDS " + strFields + "\n";
    // An empty list leaves its whole line out instead of writing a bare keyword, so a caller can
    // test what the reader assumes when SIZE, TYPE or COUNT is absent.
    if (!strSizes.empty())
        strText += "SIZE " + strSizes + "\n";
    if (!strTypes.empty())
        strText += "TYPE " + strTypes + "\n";
    if (!strCounts.empty())
        strText += "COUNT " + strCounts + "\n";
    // HEIGHT is fixed at 1, so WIDTH and POINTS carry the same number and cannot contradict each
    // other.
    return strText + "WIDTH " + std::to_string(nPoints) + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS " +
           std::to_string(nPoints) + "\nDATA " + strData + "\n";
}

// Appends the bytes of the value as they lie in memory, so the host's byte order ends up in the
// file. T is deduced: 1.5f adds 4 bytes where 1.5 would add 8, so the literal's type has to match
// the SIZE given in the header.
template <typename T>
void Append(std::vector<unsigned char>& aBytes, T value)
{
    const auto* pBytes = reinterpret_cast<const unsigned char*>(&value);
    aBytes.insert(aBytes.end(), pBytes, pBytes + sizeof(value));
}

// The factory is a template argument, and m_pFile, m_sDir, Write and Fixture come from the base
// class. GoogleTest builds a new fixture object for each TEST_F, so no state set on it passes from
// one test to the next.
class PcdFileTest : public CQmPointCloudFileTest<&CQmPcdFile::CreateInstance>
{
};

TEST_F(PcdFileTest, AFileWithoutPointsIsTheHeaderWithCountsOfZero)
{
    for (int nType : {keResultDataType_3DPointF, keResultDataType_PointXYZRGBA}) {
        SCOPED_TRACE(nType);
        const std::string strPath = Write("empty.pcd", nType, true, {});
        const bool bColour = nType == keResultDataType_PointXYZRGBA;
        // Each count takes ten characters, here a 0 and nine spaces, which is the digit count of
        // the largest 32-bit unsigned number. The padding is part of the expected bytes, so
        // trimming it on either side breaks the comparison.
        const std::string strExpected = std::string("# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n") +
                                        (bColour ? "FIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F U\nCOUNT 1 1 1 1\n"
                                                 : "FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n") +
                                        "WIDTH 0" + std::string(9, ' ') + "\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\n" +
                                        "POINTS 0" + std::string(9, ' ') + "\nDATA binary\n";
        const std::vector<unsigned char> aFile = QmReadBytes(strPath);
        EXPECT_EQ(std::string(aFile.begin(), aFile.end()), strExpected);
        EXPECT_TRUE(CQmPcdFile::IsSupportFile(strPath.c_str()));
        // The header alone has to attach and read as zero points, not as an error.
        EXPECT_TRUE(QmReadAll(m_pFile, strPath, nType).aPoints.empty());
    }
}

TEST_F(PcdFileTest, RecordsHoldTheColourWordAsBlueGreenRedAlpha)
{
    struct SCase
    {
        int nType;
        bool bBinary;
        std::string strData;
    };
    // All three coordinates are exact both as floats and with six decimals, so the text and the
    // binary form can be compared without a tolerance. The four colour bytes differ, so any
    // swapped channel shows.
    const SQmTestPoint sPoint{1.5, -2.0, 0.25, {1, 2, 3, 4}};
    std::vector<unsigned char> aBinary;
    for (float fValue : {1.5f, -2.0f, 0.25f})
        Append(aBinary, fValue);
    const std::vector<unsigned char> aXYZ = aBinary;
    // Red 1, green 2, blue 3, alpha 4 are stored as 3, 2, 1, 4. Read as a little-endian word that
    // is 0x04010203, or 67174915, the number in the ascii rows below.
    aBinary.insert(aBinary.end(), {3, 2, 1, 4});
    std::vector<unsigned char> aGrey = aXYZ;
    // The grey layout repeats the first colour byte in all three channels and keeps the alpha, so
    // 2 and 3 vanish from the record.
    aGrey.insert(aGrey.end(), {1, 1, 1, 4});
    // The binary strings are built from iterator ranges because the floats contain zero bytes;
    // building them from a char pointer would stop at the first one.
    const SCase aCases[] = {
        {keResultDataType_PointXYZRGBA, false, "1.500000 -2.000000 0.250000 67174915\n"},
        {keResultDataType_PointRGBA_D, false, "1.500000 -2.000000 0.250000 67174915\n"},
        {keResultDataType_3DPosition, false, "1.500000 -2.000000 0.250000\n"},
        {keResultDataType_PointXYZRGBA, true, std::string(aBinary.begin(), aBinary.end())},
        {keResultDataType_PointXYZI, true, std::string(aBinary.begin(), aBinary.end())},
        {keResultDataType_PointXYZGray, true, std::string(aGrey.begin(), aGrey.end())},
        {keResultDataType_PointXYZ, true, std::string(aXYZ.begin(), aXYZ.end())},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(std::to_string(sCase.nType) + (sCase.bBinary ? " binary" : " ascii"));
        const std::vector<unsigned char> aFile = QmReadBytes(Write("one.pcd", sCase.nType, sCase.bBinary, {sPoint}));
        // This must be an ASSERT: with a file shorter than the expected data, the iterator below
        // would point before the start of the vector.
        ASSERT_GE(aFile.size(), sCase.strData.size());
        // Only the tail is compared, which leaves the header to the test of the empty file.
        EXPECT_EQ(std::string(aFile.end() - sCase.strData.size(), aFile.end()), sCase.strData);
    }
    // Grey 200 with top byte 0 is the word 200 * (65536 + 256 + 1).
    const std::vector<unsigned char> aFile =
        QmReadBytes(Write("grey.pcd", keResultDataType_PointXYZGray, false, {{0, 0, 0, {200, 0, 0, 0}}}));
    EXPECT_EQ(std::string(aFile.end() - 9, aFile.end()), "13158600\n");
}

TEST_F(PcdFileTest, EveryLayoutReadsBackItsPointsAndColours)
{
    const std::vector<SQmTestPoint> aPoints = QmTestGrid(300);
    for (bool bBinary : {true, false}) {
        // The loop counts through the enum's numeric values, so it relies on the layouts being
        // consecutive between these two names. A layout added outside that range is not covered.
        for (int nType = keResultDataType_3DPosition; nType <= keResultDataType_PointRGBA_D; ++nType) {
            SCOPED_TRACE(std::to_string(nType) + (bBinary ? " binary" : " ascii"));
            const std::string strPath = Write("layout.pcd", nType, bBinary, aPoints);
            const SQmReadBack sBack = QmReadAll(m_pFile, strPath, nType);
            ASSERT_EQ(sBack.nAttach, keErrSuccess);
            ASSERT_EQ(sBack.aPoints.size(), aPoints.size());
            for (size_t i = 0; i < aPoints.size(); ++i) {
                const SQmTestPoint& s = aPoints[i];
                // The comparison is exact, so the coordinates from QmTestGrid must survive both
                // the float layouts and the decimals of the ascii form.
                EXPECT_EQ(sBack.aPoints[i].x, s.x);
                EXPECT_EQ(sBack.aPoints[i].y, s.y);
                EXPECT_EQ(sBack.aPoints[i].z, s.z);
                // Binary data reads alpha as 255; grey points repeat their level.
                const unsigned char byAlpha = bBinary ? 255 : s.aRGBA[3];
                // Layouts that sort before keResultDataType_PointXYZRGBA keep this 0, as they
                // deliver no colour. The grey case is tested first because the >= below also
                // depends on enum order.
                unsigned int nExpected = 0;
                if (nType == keResultDataType_PointXYZGray)
                    nExpected = QmRGBA(s.aRGBA[0], s.aRGBA[0], s.aRGBA[0], byAlpha);
                else if (nType >= keResultDataType_PointXYZRGBA)
                    nExpected = QmRGBA(s.aRGBA[0], s.aRGBA[1], s.aRGBA[2], byAlpha);
                // Stops at the first wrong word and prints its index, instead of reporting up to
                // 300 failures for one layout.
                ASSERT_EQ(sBack.aWords[i], nExpected) << i;
            }
        }
    }
}

TEST_F(PcdFileTest, PointsComeInBatchesOf2048)
{
    const std::string strPath = Write("many.pcd", keResultDataType_3DPointF, true, QmTestGrid(5000));
    // 2048 + 2048 + 904 = 5000: the last batch is simply what remains.
    EXPECT_EQ(QmReadAll(m_pFile, strPath, keResultDataType_3DPointF).aBatches, (std::vector<int>{2048, 2048, 904}));
    // A file without colour gives colour words with every byte 255.
    const SQmReadBack sBack = QmReadAll(m_pFile, strPath, keResultDataType_PointXYZRGBA);
    ASSERT_EQ(sBack.aWords.size(), 5000u);
    EXPECT_EQ(sBack.aWords[4999], 0xFFFFFFFFu);
}

TEST_F(PcdFileTest, TheRecordOfXYZAndRgbReadAsLayout2KeepsTheRawWord)
{
    const std::string strPath = Write("rgb.pcd", keResultDataType_PointXYZRGBA, true, {{1, 2, 3, {1, 2, 3, 4}}});
    const SQmReadBack sBack = QmReadAll(m_pFile, strPath, keResultDataType_PointXYZ);
    ASSERT_EQ(sBack.aWords.size(), 1u);
    // The bytes 3, 2, 1, 4 come back as one word with its alpha of 4 intact, whereas the colour
    // layouts read alpha from binary data as 255.
    EXPECT_EQ(sBack.aWords[0], 0x04010203u);
    // The same 16-byte record read without colour still gives its coordinates; the word is
    // skipped.
    EXPECT_EQ(QmReadAll(m_pFile, strPath, keResultDataType_3DPointF).aPoints[0].z, 3.0);
}

TEST_F(PcdFileTest, FilesOfOtherWritersReadByTheirFields)
{
    // PCL's x y z intensity, binary, intensity a float and then a byte.
    std::vector<unsigned char> aPcl =
        QmBytesOf(Header("x y z intensity", "4 4 4 4", "F F F F", "1 1 1 1", 2, "binary"));
    for (float fValue : {1.0f, 2.0f, 3.0f, 0.5f, -4.0f, 5.5f, 6.0f, 0.75f})
        Append(aPcl, fValue);
    // With a one-byte intensity the record is 13 bytes, so the second point starts at an odd
    // offset and its floats are unaligned. COUNT is left out, which has to mean 1 for each field.
    std::vector<unsigned char> aPacked = QmBytesOf(Header("x y z intensity", "4 4 4 1", "F F F U", "", 2, "binary"));
    for (int i = 0; i < 2; ++i) {
        for (float fValue : {i == 0 ? 1.0f : -4.0f, i == 0 ? 2.0f : 5.5f, i == 0 ? 3.0f : 6.0f})
            Append(aPacked, fValue);
        aPacked.push_back(9);
    }
    // Open3D's ascii file with normals and a float rgb whose bits are the colour word.
    const unsigned int nOpen3DWord = 0x00010203u; // red 1, green 2, blue 3
    float fOpen3DRGB;
    // Copies the bits, since a conversion would store the number 66051.0. As a float these bits
    // are a subnormal of about 9.26e-41, so a parser that flushes such values to zero loses the
    // colour.
    std::memcpy(&fOpen3DRGB, &nOpen3DWord, 4);
    char szFloat[64];
    // Nine significant digits are enough to restore any normal float exactly, and ten leave one to
    // spare here.
    std::snprintf(szFloat, sizeof(szFloat), "%.10g", static_cast<double>(fOpen3DRGB));
    // The second row mixes a tab with spaces, and the three normals must be stepped over to reach
    // rgb.
    const std::string strOpen3D =
        Header("x y z normal_x normal_y normal_z rgb", "4 4 4 4 4 4 4", "F F F F F F F", "1 1 1 1 1 1 1", 2, "ascii") +
        "1 2 3 0 0 1 " + szFloat + "\n-4\t5.5 6 0 1 0 " + szFloat + "\n";
    // CRLF lines throughout, rgb as PCL writes a float rgb in ascii: the word's bits.
    std::string strCRLF =
        Header("x y z rgb", "4 4 4 4", "F F F F", "1 1 1 1", 2, "ascii") + "1 2 3 66051\n-4 5.5 6 66051\n";
    // After the insert the newline sits at nAt + 1, so the search resumes at nAt + 2. Starting any
    // earlier would find the same newline again and never end.
    for (size_t nAt = strCRLF.find('\n'); nAt != std::string::npos; nAt = strCRLF.find('\n', nAt + 2))
        strCRLF.insert(nAt, "\r");
    // A field with a count before x takes its count's values in ascii.
    const std::string strCounted =
        Header("tag x y z", "1 8 8 8", "U F F F", "3 1 1 1", 2, "ascii") + "7 7 7 1 2 3\n7 7 7 -4 5.5 6\n";

    struct SCase
    {
        const char* szName;
        std::vector<unsigned char> aBytes;
        unsigned int nWord;
    };
    // Files without an rgb field expect all bits set. The two ascii colour files expect alpha 0,
    // because the top byte of their word is 0 and ascii keeps it.
    const SCase aCases[] = {
        {"pcl.pcd", aPcl, 0xFFFFFFFFu},
        {"packed.pcd", aPacked, 0xFFFFFFFFu},
        {"open3d.pcd", QmBytesOf(strOpen3D), QmRGBA(1, 2, 3, 0)},
        {"crlf.pcd", QmBytesOf(strCRLF), QmRGBA(1, 2, 3, 0)},
        {"counted.pcd", QmBytesOf(strCounted), 0xFFFFFFFFu},
    };
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        const SQmReadBack sBack =
            QmReadAll(m_pFile, Fixture(sCase.szName, sCase.aBytes), keResultDataType_PointXYZRGBA);
        ASSERT_EQ(sBack.aPoints.size(), 2u);
        EXPECT_EQ(sBack.aPoints[0].x, 1.0);
        EXPECT_EQ(sBack.aPoints[0].z, 3.0);
        EXPECT_EQ(sBack.aPoints[1].x, -4.0);
        EXPECT_EQ(sBack.aPoints[1].y, 5.5);
        EXPECT_EQ(sBack.aWords[1], sCase.nWord);
    }
}

TEST_F(PcdFileTest, HeadersThatCannotBeReadAreRefused)
{
    // 64 zero bytes cover the single point of most headers below, a plain x y z record taking 12,
    // so for those a refusal stems from the header and not from missing data.
    const std::string strData(64, '\0');
    const std::string aHeaders[] = {
        Header("x y z", "4 4", "F F F", "1 1 1", 1, "binary"),                // SIZE short of FIELDS
        Header("x y z", "4 4 4", "F F F F", "1 1 1", 1, "binary"),            // TYPE longer than FIELDS
        Header("x y z", "4 4 4", "F F F", "1 1", 1, "binary"),                // COUNT short
        Header("x y z", "4 4 2", "F F F", "", 1, "binary"),                   // a 2-byte float
        Header("x y z", "4 4 4", "F F X", "", 1, "binary"),                   // no such type
        Header("x y z", "4 4 3", "F F U", "", 1, "binary"),                   // no 3-byte integer
        Header("x y intensity", "4 4 4", "F F F", "", 1, "binary"),           // no z
        Header("x y z", "4 4 4", "F F F", "1 0 1", 1, "binary"),              // a count of 0
        Header("x y z pad", "4 4 4 8", "F F F F", "1 1 1 9000", 1, "binary"), // above 64 KiB
        Header("x y z rgb", "4 4 4 2", "F F F U", "", 1, "binary"),           // rgb of 2 bytes
        Header("x y z", "4 4 4", "F F F", "", 1, "binary_compressed"),
    };
    for (const std::string& strHeader : aHeaders) {
        SCOPED_TRACE(strHeader);
        const std::string strPath = Fixture("refused.pcd", QmBytesOf(strHeader + strData));
        EXPECT_EQ(m_pFile->Attach(strPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrInvalidFile);
        int nValid = 0;
        // After a refused Attach a read must yield no line at all.
        EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    }
    // The object stayed unattached: the next file attaches.
    const std::string strGood = Fixture("good.pcd", QmBytesOf(Header("x y z", "4 4 4", "", "", 1, "binary") + strData));
    EXPECT_EQ(QmReadAll(m_pFile, strGood, keResultDataType_3DPointF).aPoints.size(), 1u);
}

TEST_F(PcdFileTest, WritingAnUnknownLayoutIsRefusedBeforeTheFileIsMade)
{
    const std::string strPath = m_sDir.Path("unknown.pcd");
    EXPECT_EQ(m_pFile->Attach(strPath.c_str(), static_cast<EQmResultDataType>(7), keFileAttach_Write),
              keErrUnsupportedPointType);
    EXPECT_FALSE(std::filesystem::exists(strPath));
    const CQmTestCloud sCloud(keResultDataType_3DPointF, QmTestGrid(1));
    // The refused Attach leaves nothing to write to, so the line is turned down with an error, and
    // the same object then writes the same path normally.
    EXPECT_EQ(m_pFile->WriteLaserLine(sCloud.Line()), keErrFileRead);
    EXPECT_EQ(QmWriteLines(m_pFile, strPath, keResultDataType_3DPointF, {&sCloud}), keErrSuccess);
}

TEST_F(PcdFileTest, RawAccessAndOtherParametersAreNotOffered)
{
    const std::string strPath = Write("raw.pcd", keResultDataType_3DPointF, true, QmTestGrid(2));
    ASSERT_EQ(m_pFile->Attach(strPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrSuccess);
    char szBuffer[8];
    unsigned int nRead = 0;
    EXPECT_EQ(m_pFile->ReadFile(szBuffer, sizeof(szBuffer), &nRead), keErrDeviceNotSupport);
    EXPECT_EQ(m_pFile->WriteFile("text"), keErrDeviceNotSupport);
    EXPECT_EQ(m_pFile->GetFileSize(), keErrDeviceNotSupport);
    // The parameters below are set with no file attached.
    m_pFile->Detach();
    const unsigned char byOne = 1;
    for (EQmLaserFileParam eParam :
         {keLaserFileParam_ScanSpeed, keLaserFileParam_PointCount, keLaserFileParam_HasSwingAngle})
        EXPECT_EQ(m_pFile->SetParam(eParam, &byOne, 1), keErrFileParamNotSupport);
    EXPECT_FALSE(CQmPcdFile::IsSupportFile(m_sDir.Path("missing.pcd").c_str()));
    // The name and the content both differ from a PCD file here, so this check does not tell which
    // of them decides.
    EXPECT_FALSE(CQmPcdFile::IsSupportFile(Fixture("other.txt", QmBytesOf("ply\n")).c_str()));
}

TEST_F(PcdFileTest, AFileCutAnywhereGivesFewerPoints)
{
    for (bool bBinary : {true, false}) {
        SCOPED_TRACE(bBinary ? "binary" : "ascii");
        const std::string strPath = Write("whole.pcd", keResultDataType_PointXYZRGBA, bBinary, QmTestGrid(5));
        // The helper receives the factory and not m_pFile. In binary each of the five records
        // takes 16 bytes, so cuts fall inside records as well as between them.
        QmExpectEveryCutReadsFewer(CQmPcdFile::CreateInstance, strPath, m_sDir.Path("cut.pcd"),
                                   keResultDataType_PointXYZRGBA, !bBinary);
    }
}

} // namespace
