// The laser text file: golden texts written from the format's description,
// every layout written, read and written again, and files made by hand that
// are cut short, run lines together or carry numbers out of range.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmLaserTxtFile.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "QmTestFiles.h"
#include "TextFileTestKit.h"
#include "kernel/QmUniqueRef.h"

namespace {

// The last two header lines, which are the same in the files written here. The large number is the
// maximum of a signed 64-bit integer.
const std::string c_szHeaderTail = "PointAdjust: 1\nMaxTimeStamp: 9223372036854775807_1000\n";

// Builds the header a finished file must start with. The first line is padded to 18 characters,
// the width of the blank line that stands there until Detach, so the count can be filled in
// without moving the text after it. "LineNum:" takes 8 characters and leaves 10 for digits; a
// count of 3 is followed by nine blanks. resize would cut a longer number short. szSpeed is passed
// as text with six decimals.
std::string Header(const std::string& szLineNum, int nColour, int nSwing, const std::string& szSpeed)
{
    std::string szFirst = "LineNum:" + szLineNum;
    szFirst.resize(18, ' ');
    return szFirst + "\nDataType: " + std::to_string(nColour) + "\nHasSwingAngle: " + std::to_string(nSwing) +
           "\nScanSpeed: " + szSpeed + "\n" + c_szHeaderTail;
}

// Holds two independent file objects, so that a test can read with one while the other writes, or
// read a file with an object that never had the writer's options set.
class LaserTxtFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CQmLaserTxtFile::CreateInstance(m_pFile.Put()));
        ASSERT_TRUE(CQmLaserTxtFile::CreateInstance(m_pOther.Put()));
    }

    // SetParam takes raw bytes with their length, so the double is passed as its 8 bytes. A
    // failing ASSERT leaves just this helper and not the calling test.
    void SetSpeed(IQmLaserFile* pFile, double dSpeed)
    {
        ASSERT_EQ(pFile->SetParam(keLaserFileParam_ScanSpeed, reinterpret_cast<const unsigned char*>(&dSpeed), 8),
                  keErrSuccess);
    }

    // Attaches a hand-made text for reading as nType.
    int AttachText(const std::string& szText, int nType)
    {
        // Every call uses the same path, and an attached object refuses a second Attach, so a test
        // that calls this in a loop must Detach m_pFile before the next round.
        const std::string szPath = m_sDir.Path("hand.txt");
        QmWriteText(szPath, szText);
        return m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Read);
    }

    // Declared before the two files and therefore destroyed after them: a writer released while
    // still attached completes its file, and the directory object has to be alive until then.
    CQmTempDir m_sDir;
    QmUniqueRef<IQmLaserFile> m_pFile;
    QmUniqueRef<IQmLaserFile> m_pOther;
};

TEST_F(LaserTxtFileTest, WritesTheGoldenTextAndReadsItBack)
{
    // The colour word holds red in its lowest byte, then green, then blue. 0x008000FF is red 255,
    // green 0 and blue 128, written as the fractions 1, 0 and 128 / 255 = 0.501961.
    const SQmTextTestLine sFirst(keResultDataType_PointXYZRGBA, {{{1, 2, 3}, 0x008000FFu, {{10, 20}, {30, 40}}}}, 100);
    // A line without points is still a line: it gets its own header with a count of 0 and is
    // included in the LineNum of 3.
    const SQmTextTestLine sEmpty(keResultDataType_PointXYZRGBA, {}, 200);
    SQmTextTestLine sThird(keResultDataType_PointXYZRGBA,
                           {{{-1.5, 0.25, 1000}, 0x0000FF00u, {}}, {{0, -0.125, 7}, 0x00FFFFFFu, {}}}, 300);
    sThird.b2D = false;
    SetSpeed(m_pFile.Get(), 2.5);
    const std::string szPath = m_sDir.Path("golden.txt");
    QmWriteLines(m_pFile.Get(), szPath, keResultDataType_PointXYZRGBA, {sFirst.View(), sEmpty.View(), sThird.View()});

    // A line header reads Line_, index, time stamp and point count, joined by underscores. The two
    // pairs end every point line, as zeros for the third line, whose 2D data is switched off.
    const std::string szGolden =
        Header("3", 1, 0, "2.500000") + "Line_0_100_1\n" +
        "{ 1.000000, 2.000000, 3.000000, 1.000000, 0.000000, 0.501961 }-{ 10, 20 }-{ 30, 40 }\n" + "Line_1_200_0\n" +
        "Line_2_300_2\n" + "{ -1.500000, 0.250000, 1000.000000, 0.000000, 1.000000, 0.000000 }-{ 0, 0 }-{ 0, 0 }\n" +
        "{ 0.000000, -0.125000, 7.000000, 1.000000, 1.000000, 1.000000 }-{ 0, 0 }-{ 0, 0 }\n";
    EXPECT_EQ(QmTextOf(szPath), szGolden);
    EXPECT_TRUE(CQmLaserTxtFile::IsSupportFile(szPath.c_str()));

    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Read), keErrSuccess);
    // The flag follows the point count: 1 for a line with points and 0 for the empty one, which is
    // still returned as a line, with a null point array.
    struct
    {
        int nValid;
        int nCount;
        unsigned long long nTimeStamp;
        unsigned int nFirstColour;
    } const aExpected[] = {{1, 1, 100, 0x008000FFu}, {0, 0, 200, 0}, {1, 2, 300, 0x0000FF00u}};
    for (const auto& sExpected : aExpected) {
        SCOPED_TRACE(sExpected.nTimeStamp);
        // Starts at a value the reader does not produce, so a call that forgets to set the flag is
        // noticed.
        int nValid = 9;
        const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(nValid, sExpected.nValid);
        EXPECT_EQ(pLine->nPointCount, sExpected.nCount);
        EXPECT_EQ(pLine->nTimeStamp, sExpected.nTimeStamp);
        ASSERT_EQ(pLine->p3DPoint != nullptr, sExpected.nCount > 0);
        if (sExpected.nCount > 0) {
            EXPECT_EQ(QmReadWord(*QmPointLayout(keResultDataType_PointXYZRGBA), pLine->p3DPoint),
                      sExpected.nFirstColour);
        }
    }
    // At the end of the file the reader returns null, does so again when asked again, and leaves
    // the caller's flag untouched. The flag therefore means nothing unless the returned pointer is
    // checked first.
    int nValid = 5;
    EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(nValid, 5);
    // The copy below attaches this object again, which would be refused while it is still
    // attached.
    m_pFile->Detach();

    // The scan speed is an option of the writer and does not travel with the lines, so the second
    // writer needs it as well; without it the header would say 0.000000 and the texts would
    // differ.
    SetSpeed(m_pOther.Get(), 2.5);
    const std::string szAgain = m_sDir.Path("again.txt");
    QmCopyLines(m_pFile.Get(), m_pOther.Get(), szPath, szAgain, keResultDataType_PointXYZRGBA);
    EXPECT_EQ(QmTextOf(szAgain), szGolden);
}

// Every layout: the point lines it writes, what reading it back in the same
// layout gives, and the same text again from what was read.
TEST_F(LaserTxtFileTest, EveryLayoutWritesReadsAndWritesAgain)
{
    const std::string c_szPlainA = "{ 1.500000, -2.250000, 3.000000 }-{ 10, 20 }-{ 30, 40 }\n";
    const std::string c_szPlainB = "{ 0.500000, 0.500000, -0.500000 }-{ -1, 0 }-{ 7, 8 }\n";
    const std::string c_szColourA =
        "{ 1.500000, -2.250000, 3.000000, 1.000000, 0.000000, 0.501961 }-{ 10, 20 }-{ 30, 40 }\n";
    const std::string c_szColourB =
        "{ 0.500000, 0.500000, -0.500000, 0.000000, 1.000000, 0.200000 }-{ -1, 0 }-{ 7, 8 }\n";
    // The words written and read differ on purpose. The top byte of a colour word is not stored,
    // so 0x078000FF comes back as 0x008000FF. Blue 0x33 is 51 / 255 = 0.2. Grey 10 is written
    // three times as 10 / 255 = 0.039216 and read back as 10. Layouts without colour in the text
    // lose their word and read 0.
    struct
    {
        int nType;
        unsigned int nWordA; // written
        unsigned int nWordB;
        unsigned int nReadA; // read back
        unsigned int nReadB;
        std::string szPoints;
    } const aCases[] = {
        {keResultDataType_3DPosition, 0, 0, 0, 0, c_szPlainA + c_szPlainB},
        {keResultDataType_3DPointF, 0, 0, 0, 0, c_szPlainA + c_szPlainB},
        {keResultDataType_PointXYZ, 0x11, 0x11, 0, 0, c_szPlainA + c_szPlainB},
        {keResultDataType_PointXYZRGBA, 0x078000FFu, 0x3333FF00u, 0x008000FFu, 0x0033FF00u, c_szColourA + c_szColourB},
        // Grey from the low byte only: a word read from another format may carry more.
        {keResultDataType_PointXYZGray, 0xFFFFFF0Au, 200, 10, 200,
         "{ 1.500000, -2.250000, 3.000000, 0.039216, 0.039216, 0.039216 }-{ 10, 20 }-{ 30, 40 }\n"
         "{ 0.500000, 0.500000, -0.500000, 0.784314, 0.784314, 0.784314 }-{ -1, 0 }-{ 7, 8 }\n"},
        {keResultDataType_PointXYZI, 0x078000FFu, 0x3333FF00u, 0, 0, c_szPlainA + c_szPlainB},
        {keResultDataType_PointRGBA_D, 0x078000FFu, 0x3333FF00u, 0x008000FFu, 0x0033FF00u, c_szColourA + c_szColourB},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.nType);
        const SQmPointLayout& sLayout = *QmPointLayout(sCase.nType);
        const SQmTextTestLine sLine(sCase.nType,
                                    {{{1.5, -2.25, 3}, sCase.nWordA, {{10, 20}, {30, 40}}},
                                     {{0.5, 0.5, -0.5}, sCase.nWordB, {{-1, 0}, {7, 8}}}},
                                    42);
        // Gives the first record an intensity, for which the text has no place. The expected
        // records below are built without it, so the byte comparison fails if the reader leaves
        // anything in that field.
        if (sLayout.nIntensityAt != c_nNoField)
            QmWriteIntensity(sLayout, const_cast<unsigned char*>(sLine.aPoints.data()), 9.0f);
        const std::string szPath = m_sDir.Path("layout.txt");
        QmWriteLines(m_pFile.Get(), szPath, sCase.nType, {sLine.View()});
        const bool bColour = sCase.nType == keResultDataType_PointXYZRGBA ||
                             sCase.nType == keResultDataType_PointXYZGray ||
                             sCase.nType == keResultDataType_PointRGBA_D;
        const int nColour = bColour ? 1 : 0;
        const std::string szText = Header("1", nColour, 0, "0.000000") + "Line_0_42_2\n" + sCase.szPoints;
        EXPECT_EQ(QmTextOf(szPath), szText);

        // The object that has just written the file now reads it, so leftovers of the writing
        // state would show up here.
        ASSERT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(sCase.nType), keFileAttach_Read),
                  keErrSuccess);
        int nValid = 0;
        const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        ASSERT_EQ(pLine->nPointCount, 2);
        EXPECT_EQ(nValid, 1);
        EXPECT_EQ(pLine->nTimeStamp, 42u);
        ASSERT_NE(pLine->p2DPoint, nullptr);
        // Every byte of the records, padding and reserved bytes included.
        const SQmTextTestLine sExpected(sCase.nType, {{{1.5, -2.25, 3}, sCase.nReadA, {{10, 20}, {30, 40}}},
                                                      {{0.5, 0.5, -0.5}, sCase.nReadB, {{-1, 0}, {7, 8}}}});
        // Comparing raw bytes also catches fields the reader leaves unset, which a comparison of
        // coordinates and colours would miss.
        EXPECT_EQ(std::vector<unsigned char>(pLine->p3DPoint, pLine->p3DPoint + sExpected.aPoints.size()),
                  sExpected.aPoints);
        EXPECT_EQ(std::vector<unsigned char>(pLine->p2DPoint, pLine->p2DPoint + sExpected.a2D.size()), sExpected.a2D);
        m_pFile->Detach();

        const std::string szAgain = m_sDir.Path("again.txt");
        QmCopyLines(m_pFile.Get(), m_pOther.Get(), szPath, szAgain, sCase.nType);
        // Text to records and back to text must lose nothing more, although the first writing
        // dropped the top byte, the intensity and the unused words.
        EXPECT_EQ(QmTextOf(szAgain), szText);
    }
}

TEST_F(LaserTxtFileTest, SwingAngleGoesIntoEveryLineHeader)
{
    // This option is passed as a four-byte int, unlike the eight-byte scan speed.
    const int nOn = 1;
    ASSERT_EQ(m_pFile->SetParam(keLaserFileParam_HasSwingAngle, reinterpret_cast<const unsigned char*>(&nOn), 4),
              keErrSuccess);
    SQmTextTestLine sLine(keResultDataType_3DPointF, {{{1, 2, 3}, 0, {}}}, 123);
    sLine.fSwingAngle = 5.5f;
    const std::string szPath = m_sDir.Path("swing.txt");
    QmWriteLines(m_pFile.Get(), szPath, keResultDataType_3DPointF, {sLine.View()});
    // With the option on, HasSwingAngle is 1 and the line header gains a fourth number after the
    // point count, here 5.500000.
    EXPECT_EQ(QmTextOf(szPath), Header("1", 0, 1, "0.000000") + "Line_0_123_1_5.500000\n" +
                                    "{ 1.000000, 2.000000, 3.000000 }-{ 0, 0 }-{ 0, 0 }\n");

    // The reader takes the flag from the file, not from its own parameter.
    ASSERT_EQ(m_pOther->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Read), keErrSuccess);
    int nValid = 0;
    const SQmLaserLineData* pLine = m_pOther->ReadLaserLine(nValid);
    ASSERT_NE(pLine, nullptr);
    // An exact comparison works because 5.5 has an exact binary form and six decimals carry it
    // fully.
    EXPECT_EQ(pLine->fSwingAngle, 5.5f);
    EXPECT_EQ(pLine->nTimeStamp, 123u);
}

TEST_F(LaserTxtFileTest, LineWithPointsButNoArrayWritesNothing)
{
    // Value initialisation leaves the array pointers null while the count claims 3 points.
    SQmLaserLineData sLine{};
    sLine.nPointCount = 3;
    const std::string szPath = m_sDir.Path("null.txt");
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_PointXYZ, keFileAttach_Write), keErrSuccess);
    EXPECT_EQ(m_pFile->WriteLaserLine(sLine), keErrFileWriteEmpty);
    m_pFile->Detach();
    // The line must be refused before its header is written: LineNum is 0 and nothing follows the
    // file header. This differs from a line with a count of 0, which is written.
    EXPECT_EQ(QmTextOf(szPath), Header("0", 0, 0, "0.000000"));
}

// Files made by hand: what each reading of them gives, line by line.
TEST_F(LaserTxtFileTest, ReadsWhatTheTextHoldsAndNoMore)
{
    const std::string c_szPoint = "{ 1.0, 2.0, 3.0 }-{ 4, 5 }-{ 6, 7 }\n";
    const std::string c_szHead = "DataType: 0\n";
    struct SLine
    {
        int nValid;
        int nCount;
    };
    // The announced count is an upper limit and not a promise: reading stops at the end of the
    // text or at the next line header, and that header is kept for the following call. The flag
    // follows the announced count, so a file cut right after "Line_0_1_4" gives flag 1 with no
    // points. A point line that cannot be parsed still counts as a point.
    struct
    {
        const char* szName;
        std::string szText;
        std::vector<SLine> aLines;
    } const aCases[] = {
        {"cut before the announced count", c_szHead + "Line_0_1_5\n" + c_szPoint + c_szPoint, {{1, 2}}},
        {"a header before the announced count",
         c_szHead + "Line_0_1_3\n" + c_szPoint + "Line_1_2_1\n" + c_szPoint,
         {{1, 1}, {1, 1}}},
        {"cut right after a header", c_szHead + "Line_0_1_4\n", {{1, 0}}},
        {"a count far beyond the file", c_szHead + "Line_0_1_2000000000\n" + c_szPoint, {{1, 1}}},
        {"a count of zero or below", c_szHead + "Line_0_1_0\nLine_1_2_-4\n" + c_szPoint, {{0, 0}, {0, 0}, {9, 0}}},
        {"a point line that does not parse", c_szHead + "Line_0_1_2\nnonsense\n" + c_szPoint, {{1, 2}}},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        ASSERT_EQ(AttachText(sCase.szText, keResultDataType_3DPointF), keErrSuccess);
        for (const SLine& sExpected : sCase.aLines) {
            // The 9 is also an expected result. After the header with -4 points, the next call
            // meets a point line where a header should be, and returns an empty line without
            // setting the flag.
            int nValid = 9;
            const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
            ASSERT_NE(pLine, nullptr);
            EXPECT_EQ(nValid, sExpected.nValid);
            EXPECT_EQ(pLine->nPointCount, sExpected.nCount);
            // Callers may rely on the array being null exactly when the line has no points.
            EXPECT_EQ(pLine->p3DPoint != nullptr, sExpected.nCount > 0);
        }
        int nValid = 0;
        EXPECT_EQ(m_pFile->ReadLaserLine(nValid), nullptr);
        m_pFile->Detach();
    }

    // The point that does not parse is zeros, not old memory; the next is read.
    ASSERT_EQ(AttachText(c_szHead + "Line_0_1_2\nnonsense\n" + c_szPoint, keResultDataType_3DPointF), keErrSuccess);
    int nValid = 0;
    const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
    ASSERT_NE(pLine, nullptr);
    const SQmTextTestLine sExpected(keResultDataType_3DPointF, {{{0, 0, 0}, 0, {}}, {{1, 2, 3}, 0, {{4, 5}, {6, 7}}}});
    // Two 12-byte float records make 24 bytes, and two 16-byte entries of 2D pairs make 32.
    EXPECT_EQ(std::vector<unsigned char>(pLine->p3DPoint, pLine->p3DPoint + 24), sExpected.aPoints);
    EXPECT_EQ(std::vector<unsigned char>(pLine->p2DPoint, pLine->p2DPoint + 32), sExpected.a2D);
}

TEST_F(LaserTxtFileTest, ColourFractionsBecomeClampedBytes)
{
    // The first line covers values outside 0 to 1 and a tie, the second covers rounding near both
    // ends and a number too large for a float, and the third covers nan and the smallest step up
    // to 1.
    const std::string szText = "DataType: 1\nLine_0_1_3\n"
                               "{ 0, 0, 0, 2.5, -1.0, 0.5 }-{ 0, 0 }-{ 0, 0 }\n"
                               "{ 0, 0, 0, 0.001, 0.998, 1e300 }-{ 0, 0 }-{ 0, 0 }\n"
                               "{ 0, 0, 0, nan, -0.001, 0.00197 }-{ 0, 0 }-{ 0, 0 }\n";
    struct
    {
        int nType;
        unsigned int aWords[3];
    } const aCases[] = {
        // 0.5 * 255 = 127.5 rounds away from zero; 1e300 is no float: parsing stops there.
        {keResultDataType_PointXYZRGBA, {0x008000FFu, 0x0000FE00u, 0x00010000u}},
        {keResultDataType_PointRGBA_D, {0x008000FFu, 0x0000FE00u, 0x00010000u}},
        // Grey is the red fraction.
        {keResultDataType_PointXYZGray, {255, 0, 0}},
        {keResultDataType_PointXYZI, {0, 0, 0}},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.nType);
        ASSERT_EQ(AttachText(szText, sCase.nType), keErrSuccess);
        int nValid = 0;
        const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        ASSERT_EQ(pLine->nPointCount, 3);
        const SQmPointLayout& sLayout = *QmPointLayout(sCase.nType);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(QmReadWord(sLayout, pLine->p3DPoint + i * sLayout.nRecordSize), sCase.aWords[i]) << i;
        EXPECT_EQ(QmReadIntensity(sLayout, pLine->p3DPoint), 0.0f);
        m_pFile->Detach();
    }
}

TEST_F(LaserTxtFileTest, FileWithoutColourGivesWhiteWords)
{
    const std::string szText = "DataType: 0\nLine_0_1_1\n{ 1.0, 2.0, 3.0 }-{ 0, 0 }-{ 0, 0 }\n";
    // When the header says DataType 0, these three layouts get all 32 bits set, top byte included.
    // A file with colour leaves the top byte at 0, so the two cases can be told apart. PointXYZI
    // is not in this list, as it reads 0 from such a file.
    for (int nType : {keResultDataType_PointXYZRGBA, keResultDataType_PointXYZGray, keResultDataType_PointRGBA_D}) {
        SCOPED_TRACE(nType);
        ASSERT_EQ(AttachText(szText, nType), keErrSuccess);
        int nValid = 0;
        const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(QmReadWord(*QmPointLayout(nType), pLine->p3DPoint), 0xFFFFFFFFu);
        m_pFile->Detach();
    }
}

TEST_F(LaserTxtFileTest, AttachFailuresLeaveTheObjectDetached)
{
    // Attach for reading already looks for the first line, so a complete header with no lines
    // after it is reported as the end of the file, the same as an empty file. The short text that
    // is meant to work shows that LineNum and the other keys may be missing.
    QmExpectAttachFailures(
        m_pFile.Get(), "DataType: 0\nLine_0_1_0\n",
        {{"a file without lines", Header("0", 0, 0, "0.000000"), keResultDataType_PointXYZ, keErrFileEnd},
         {"an empty file", "", keResultDataType_PointXYZ, keErrFileEnd},
         {"a layout without records", "DataType: 0\nLine_0_1_0\n", 7, keErrUnknown}});

    const std::string szValid = m_sDir.Path("valid.txt");
    QmWriteText(szValid, "DataType: 0\nLine_0_1_0\n");
    // A second Attach keeps the first one.
    ASSERT_EQ(m_pFile->Attach(szValid.c_str(), keResultDataType_PointXYZ, keFileAttach_Read), keErrSuccess);
    // The refused call must not disturb the open file: the read below still returns its one line,
    // an empty one, which turns the flag from 1 to 0.
    EXPECT_EQ(m_pFile->Attach(szValid.c_str(), keResultDataType_PointXYZ, keFileAttach_Read), keErrFileAttach);
    int nValid = 1;
    ASSERT_NE(m_pFile->ReadLaserLine(nValid), nullptr);
    EXPECT_EQ(nValid, 0);
}

TEST_F(LaserTxtFileTest, OptionsAndOperationsTheFormatDoesNotOffer)
{
    const unsigned char byOn = 1;
    // The point count option is refused although this format does write a line count; it concerns
    // other formats, and a caller that sets it for any format has to accept this answer.
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_BinaryData, &byOn, 1), keErrFileParamNotSupport);
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_PointCount, &byOn, 1), keErrFileParamNotSupport);
    // These calls return the error code in the place of a position or size, so a caller has to
    // test for it before using the number.
    EXPECT_EQ(m_pFile->GetReadPos(), keErrDeviceNotSupport);
    EXPECT_EQ(m_pFile->SetReadPos(0, IQmFile::keFileOffset_Begin), keErrDeviceNotSupport);
    EXPECT_EQ(m_pFile->GetFileSize(), keErrDeviceNotSupport);
}

TEST(LaserTxtFileSupport, RecognisesTheHeaderKeysBeforeTheFirstColon)
{
    // The text before the first colon must hold a known key, with leading blanks allowed. A key
    // with no colon after it does not count, and a blank first line is refused even when a valid
    // key follows on the second line.
    QmExpectProbes(&CQmLaserTxtFile::IsSupportFile,
                   {
                       {"PointAdjust: 1\n", true},
                       {"LineNum:3         \nDataType: 0\n", true},
                       {"  MaxTimeStamp: 1\n", true},
                       {"x: 1\n", false},
                       {"1.000000, 2.000000, 3.000000\n", false},
                       {"Comment DataType\n", false},
                       {"                  \nDataType: 0\n", false}, // a writer that never reached Detach
                       {"", false},
                   });
}

} // namespace
