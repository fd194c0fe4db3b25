// The PLY file: the header and vertices as written, every layout read back,
// files that Open3D and others write, headers that are refused, and files
// cut short.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmPlyFile.h"
#include "PointCloudTestKit.h"

namespace {

// Appends a value in little-endian or big-endian byte order.
template <typename T>
void Append(std::vector<unsigned char>& aBytes, T value, bool bBigEndian = false)
{
    // The value's own memory is taken as little-endian and reversed for big-endian output, so the
    // bytes come out as named only on a little-endian host.
    unsigned char aValue[sizeof(T)];
    std::memcpy(aValue, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        aBytes.push_back(aValue[bBigEndian ? sizeof(T) - 1 - i : i]);
}

// SetUp makes a new file object for each test and TearDown releases it. Inside one test m_pFile is
// reused, and the binary flag is set again by each Write that takes one.
class PlyFileTest : public CQmPointCloudFileTest<&CQmPlyFile::CreateInstance>
{
};

TEST_F(PlyFileTest, TheHeaderCarriesTheCountRightAligned)
{
    // No points at all still has to give a complete header. The count fills 11 columns: ten spaces
    // and "0" here, seven spaces and "1234" below, so the header keeps its length whatever the
    // count.
    const std::string strEmpty = Write("empty.ply", keResultDataType_PointXYZRGBA, true, {});
    const std::vector<unsigned char> aEmpty = QmReadBytes(strEmpty);
    EXPECT_EQ(std::string(aEmpty.begin(), aEmpty.end()),
              "ply\nformat binary_little_endian 1.0\nelement vertex " + std::string(10, ' ') +
                  "0\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                  "property uchar green\nproperty uchar blue\nend_header\n");
    EXPECT_TRUE(CQmPlyFile::IsSupportFile(strEmpty.c_str()));

    // The grid's points do carry colour bytes, so their absence from this header comes from the
    // layout, not from the input.
    const std::vector<unsigned char> aFile =
        QmReadBytes(Write("many.ply", keResultDataType_PointXYZI, false, QmTestGrid(1234)));
    const std::string strFile(aFile.begin(), aFile.end());
    const std::string strHeader = "ply\nformat ascii 1.0\nelement vertex " + std::string(7, ' ') +
                                  "1234\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    EXPECT_EQ(strFile.substr(0, strHeader.size()), strHeader);
    // Six decimals; no colour for layout 5.
    EXPECT_EQ(strFile.substr(strHeader.size(), 30), "0.000000 -1.500000 100.000000\n");
}

TEST_F(PlyFileTest, EveryLayoutReadsBackItsPointsAndColours)
{
    // Grid coordinates are multiples of 0.125, exact both in a float and in six decimals, which is
    // why the checks below can ask for equality without a tolerance.
    const std::vector<SQmTestPoint> aPoints = QmTestGrid(300);
    for (bool bBinary : {true, false}) {
        // Counting through the layouts relies on their enumerators being consecutive. A layout
        // added after PointRGBA_D is not covered until this bound moves.
        for (int nType = keResultDataType_3DPosition; nType <= keResultDataType_PointRGBA_D; ++nType) {
            SCOPED_TRACE(std::to_string(nType) + (bBinary ? " binary" : " ascii"));
            // One name serves each pass, so a file is written over the one before it and has to
            // replace it completely.
            const std::string strPath = Write("layout.ply", nType, bBinary, aPoints);
            const SQmReadBack sBack = QmReadAll(m_pFile, strPath, nType);
            ASSERT_EQ(sBack.nAttach, keErrSuccess);
            ASSERT_EQ(sBack.aPoints.size(), aPoints.size());
            for (size_t i = 0; i < aPoints.size(); ++i) {
                const SQmTestPoint& s = aPoints[i];
                EXPECT_EQ(sBack.aPoints[i].x, s.x);
                EXPECT_EQ(sBack.aPoints[i].z, s.z);
                // Alpha is never stored; an ascii grey level reads into the first byte alone.
                unsigned int nExpected = 0;
                // Point 5 has bytes 5, 15, 250, 200. A coloured layout returns 0xFFFA0F05, with
                // alpha 255 instead of 200; grey returns 0xFF050505 from binary and 0xFF000005
                // from ascii. The other layouts expect 0, even PointXYZ and PointXYZI, whose
                // records do hold a word in memory.
                if (nType == keResultDataType_PointXYZGray)
                    nExpected =
                        bBinary ? QmRGBA(s.aRGBA[0], s.aRGBA[0], s.aRGBA[0], 255) : QmRGBA(s.aRGBA[0], 0, 0, 255);
                else if (nType == keResultDataType_PointXYZRGBA || nType == keResultDataType_PointRGBA_D)
                    nExpected = QmRGBA(s.aRGBA[0], s.aRGBA[1], s.aRGBA[2], 255);
                ASSERT_EQ(sBack.aWords[i], nExpected) << i;
            }
        }
    }
}

TEST_F(PlyFileTest, VerticesComeInBatchesOf2048)
{
    // The 5000 points go in as a single line, so the batch sizes come from the reader and not from
    // how the file was written: 2048 + 2048 + 904.
    const std::string strPath = Write("many.ply", keResultDataType_3DPointF, true, QmTestGrid(5000));
    EXPECT_EQ(QmReadAll(m_pFile, strPath, keResultDataType_3DPointF).aBatches, (std::vector<int>{2048, 2048, 904}));
    // Without colour in the file a coloured layout gets every byte 255.
    EXPECT_EQ(QmReadAll(m_pFile, strPath, keResultDataType_PointXYZRGBA).aWords[4321], 0xFFFFFFFFu);
}

TEST_F(PlyFileTest, FilesOfOtherWritersReadByTheirProperties)
{
    // Open3D: double coordinates and normals, then the colour bytes.
    std::vector<unsigned char> aOpen3D =
        QmBytesOf("ply\nformat binary_little_endian 1.0\ncomment Created by Open3D\nelement vertex 2\n"
                  "property double x\nproperty double y\nproperty double z\nproperty double nx\n"
                  "property double ny\nproperty double nz\nproperty uchar red\nproperty uchar green\n"
                  "property uchar blue\nend_header\n");
    // Big-endian floats, with an element of fixed size before the vertices.
    std::vector<unsigned char> aBig = QmBytesOf("ply\nformat binary_big_endian 1.0\nelement marker 2\n"
                                                "property short id\nelement vertex 2\nproperty float x\n"
                                                "property float y\nproperty float z\nproperty uchar red\n"
                                                "property uchar green\nproperty uchar blue\n"
                                                "element face 1\nproperty list uchar int vertex_indices\nend_header\n");
    // These two shorts are the marker element, 4 bytes that precede the vertices. They must be
    // appended before the loop below, and a reader that took vertices straight after the header
    // would be 4 bytes off.
    for (int i = 0; i < 2; ++i)
        Append<short>(aBig, static_cast<short>(i), true);
    // The numbers are exact in float as well as in double, so one set of expectations fits all
    // three files.
    const double aValues[2][3] = {{1.0, 2.0, 3.0}, {-4.0, 5.5, 6.0}};
    // An Open3D vertex takes 6 * 8 + 3 = 51 bytes, with the normal between the coordinates and the
    // colour; a big-endian one takes 3 * 4 + 3 = 15. The colour is found only by adding up the
    // sizes of the properties before it.
    for (const auto& aPoint : aValues) {
        for (double dValue : aPoint)
            Append(aOpen3D, dValue);
        for (double dNormal : {0.0, 0.0, 1.0})
            Append(aOpen3D, dNormal);
        aOpen3D.insert(aOpen3D.end(), {10, 20, 30});
        for (double dValue : aPoint)
            Append(aBig, static_cast<float>(dValue), true);
        aBig.insert(aBig.end(), {10, 20, 30});
    }
    // The face element: a count byte of 3 and the big-endian ints 0, 1 and 2. A list after the
    // vertices does no harm, while one before them in a binary file is refused in
    // HeadersThatCannotBeReadAreRefused.
    aBig.insert(aBig.end(), {3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2});
    // Ascii: colour before the coordinates, words in comments, an element before the vertices.
    const std::string strAscii = "ply\nformat ascii 1.0\ncomment red green blue are not properties\n"
                                 "obj_info red\nelement camera 1\nproperty float focal\nelement vertex 2\n"
                                 "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                 "property float x\nproperty float y\nproperty float z\nend_header\n"
                                 "35.5\n10 20 30 1 2 3\n10\t20 30 -4 5.5 6\r\n";
    struct SCase
    {
        const char* szName;
        std::vector<unsigned char> aBytes;
    };
    // The second ascii row also mixes a tab with spaces and ends in CR LF; both must count as
    // plain white space.
    const SCase aCases[] = {{"open3d.ply", aOpen3D}, {"big.ply", aBig}, {"ascii.ply", QmBytesOf(strAscii)}};
    for (const SCase& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        const SQmReadBack sBack = QmReadAll(m_pFile, Fixture(sCase.szName, sCase.aBytes), keResultDataType_PointRGBA_D);
        ASSERT_EQ(sBack.aPoints.size(), 2u);
        EXPECT_EQ(sBack.aPoints[0].x, 1.0);
        EXPECT_EQ(sBack.aPoints[0].z, 3.0);
        EXPECT_EQ(sBack.aPoints[1].x, -4.0);
        EXPECT_EQ(sBack.aPoints[1].y, 5.5);
        // The files have no alpha, so the top byte is filled with 255.
        EXPECT_EQ(sBack.aWords[1], QmRGBA(10, 20, 30, 255));
    }
    // A comment that holds the word red does not switch colour on.
    const std::string strComment = "ply\nformat ascii 1.0\ncomment red\nelement vertex 1\nproperty float x\n"
                                   "property float y\nproperty float z\nend_header\n1 2 3\n";
    EXPECT_EQ(QmReadAll(m_pFile, Fixture("comment.ply", QmBytesOf(strComment)), keResultDataType_PointXYZRGBA).aWords,
              (std::vector<unsigned int>{0xFFFFFFFFu}));
}

TEST_F(PlyFileTest, HeadersThatCannotBeReadAreRefused)
{
    const std::string strVertex = "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n";
    // In order: a list before binary vertices, which leaves their start unknown without reading
    // it; a list inside a binary vertex, then inside an ascii one; a type name with no known size;
    // and a vertex without z.
    const std::string aHeaders[] = {
        "ply\nformat binary_little_endian 1.0\nelement face 1\nproperty list uchar int vertex_indices\n" + strVertex,
        "ply\nformat binary_little_endian 1.0\n" + strVertex + "property list uchar int extra\n",
        "ply\nformat ascii 1.0\n" + strVertex + "property list uchar int extra\n",
        "ply\nformat binary_little_endian 1.0\n" + strVertex + "property half w\n",
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n",
    };
    for (const std::string& strHeader : aHeaders) {
        SCOPED_TRACE(strHeader);
        // Data follows the header in each case, so the refusal is due to the header and not to an
        // empty body.
        const std::string strPath =
            Fixture("refused.ply", QmBytesOf(strHeader + "end_header\n1 2 3\n" + std::string(32, '\0')));
        // The error has to come from Attach itself, and a read after it must give null rather than
        // points.
        EXPECT_EQ(m_pFile->Attach(strPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrInvalidFile);
        int nValid = 0;
        EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    }
    // The same object, refused five times and never detached, must still open a good file.
    const std::string strGood =
        Fixture("good.ply", QmBytesOf("ply\nformat ascii 1.0\n" + strVertex + "end_header\n1 2 3\n"));
    EXPECT_EQ(QmReadAll(m_pFile, strGood, keResultDataType_3DPointF).aPoints.size(), 1u);
}

TEST_F(PlyFileTest, WritingAnUnknownLayoutIsRefusedBeforeTheFileIsMade)
{
    // Path only builds the name here, so the file would exist only if Attach had created it.
    const std::string strPath = m_sDir.Path("unknown.ply");
    EXPECT_EQ(m_pFile->Attach(strPath.c_str(), static_cast<EQmResultDataType>(-1), keFileAttach_Write),
              keErrUnsupportedPointType);
    EXPECT_FALSE(std::filesystem::exists(strPath));
    const unsigned char byOne = 1;
    // A parameter that the format has no use for is answered with an error, not silently accepted.
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_ScanSpeed, &byOne, 1), keErrFileParamNotSupport);
    EXPECT_FALSE(CQmPlyFile::IsSupportFile(strPath.c_str()));
}

TEST_F(PlyFileTest, AFileCutAnywhereGivesFewerPoints)
{
    for (bool bBinary : {true, false}) {
        SCOPED_TRACE(bBinary ? "binary" : "ascii");
        // Five points keep this quick, as the file is read again for each length. A binary vertex
        // is 15 bytes, so losing a single byte leaves four whole points; in ascii the last line
        // can lose its line feed and still count, hence the !bBinary flag.
        const std::string strPath = Write("whole.ply", keResultDataType_PointXYZRGBA, bBinary, QmTestGrid(5));
        QmExpectEveryCutReadsFewer(CQmPlyFile::CreateInstance, strPath, m_sDir.Path("cut.ply"),
                                   keResultDataType_PointXYZRGBA, !bBinary);
    }
}

} // namespace
