// The pure text point file: golden texts from the format's description,
// every layout written, read and written again, batch sizes, and first lines
// of every kind made by hand.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmPureTxtFile.h"
#include "QmErrorCodes.h"
#include "QmTestFiles.h"
#include "TextFileTestKit.h"
#include "kernel/QmUniqueRef.h"

namespace {

// Drives CQmPureTxtFile through IQmLaserFile: lines go to a file in a temporary directory, its
// text is compared byte for byte, and it is then read back and compared as raw point records. The
// fixture gives each test two fresh objects, since a copy needs a reader and a writer attached at
// once. An object holds one attachment at a time, so Detach must come before the next Attach;
// ReadAll and QmWriteLines both end with it. The last test needs no object and calls the static
// IsSupportFile.
class PureTxtFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CQmPureTxtFile::CreateInstance(m_pFile.Put()));
        ASSERT_TRUE(CQmPureTxtFile::CreateInstance(m_pOther.Put()));
    }

    // Passes the option as one byte through the generic parameter call. Attach samples it, so a
    // call made later changes nothing for the file already open.
    void SetCountLine(IQmLaserFile* pFile, unsigned char byOn)
    {
        ASSERT_EQ(pFile->SetParam(keLaserFileParam_PointCount, &byOn, 1), keErrSuccess);
    }

    // Overwrites the same hand.txt on each call, so the object has to be detached first, which
    // ReadAll sees to. The code from Attach is returned for the test to judge.
    int AttachText(const std::string& szText, int nType)
    {
        const std::string szPath = m_sDir.Path("hand.txt");
        QmWriteText(szPath, szText);
        return m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(nType), keFileAttach_Read);
    }

    // The points of every batch, as records of the layout.
    std::vector<unsigned char> ReadAll(int nType, std::vector<int>* pBatches = nullptr)
    {
        std::vector<unsigned char> aRecords;
        // nType must be the type the file was attached with: its record size turns a point count
        // into a byte count, so another type would copy too little or run past the batch. It must
        // also have a layout, as the pointer is used unchecked.
        const unsigned int nSize = QmPointLayout(nType)->nRecordSize;
        // An arbitrary mark: a reader that left another value in this argument would be caught by
        // the check after the loop.
        int nValid = 7;
        while (const SQmLaserLineData* pLine = m_pFile->ReadLaserLine(nValid)) {
            // The text holds no image positions, so a batch has no 2D array even when the written
            // line had one.
            EXPECT_EQ(pLine->p2DPoint, nullptr);
            aRecords.insert(aRecords.end(), pLine->p3DPoint, pLine->p3DPoint + pLine->nPointCount * nSize);
            if (pBatches != nullptr)
                pBatches->push_back(pLine->nPointCount);
        }
        EXPECT_EQ(nValid, 7);
        m_pFile->Detach();
        return aRecords;
    }

    CQmTempDir m_sDir;
    QmUniqueRef<IQmLaserFile> m_pFile;
    QmUniqueRef<IQmLaserFile> m_pOther;
};

TEST_F(PureTxtFileTest, WritesTheGoldenTextWithItsCountLineAndReadsItBack)
{
    const SQmTextTestLine sFirst(keResultDataType_PointXYZRGBA,
                                 {{{1, 2, 3}, 255, {}}, {{-0.5, 0, 1e6}, 0xFFFFFFFFu, {}}, {{0, 0, 0}, 0, {}}});
    const SQmTextTestLine sSecond(keResultDataType_PointXYZRGBA,
                                  {{{4, 5, 6}, 1, {}}, {{4, 5, 6}, 2, {}}, {{4, 5, 6}, 3, {}}, {{4, 5, 6}, 4, {}}});
    SetCountLine(m_pFile.Get(), 1);
    const std::string szPath = m_sDir.Path("golden.txt");
    QmWriteLines(m_pFile.Get(), szPath, keResultDataType_PointXYZRGBA, {sFirst.View(), sSecond.View()});
    // 3 points from the first line and 4 from the second make the 7: points are counted, not laser
    // lines, and the boundary between the two lines leaves no trace in the text.
    const std::string szGolden = "7                 \n"
                                 "1.000000, 2.000000, 3.000000, 255\n"
                                 "-0.500000, 0.000000, 1000000.000000, 4294967295\n"
                                 "0.000000, 0.000000, 0.000000, 0\n"
                                 "4.000000, 5.000000, 6.000000, 1\n"
                                 "4.000000, 5.000000, 6.000000, 2\n"
                                 "4.000000, 5.000000, 6.000000, 3\n"
                                 "4.000000, 5.000000, 6.000000, 4\n";
    EXPECT_EQ(QmTextOf(szPath), szGolden);
    EXPECT_TRUE(CQmPureTxtFile::IsSupportFile(szPath.c_str()));

    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Read), keErrSuccess);
    std::vector<unsigned char> aExpected = sFirst.aPoints;
    aExpected.insert(aExpected.end(), sSecond.aPoints.begin(), sSecond.aPoints.end());
    EXPECT_EQ(ReadAll(keResultDataType_PointXYZRGBA), aExpected);

    // The copy gets its count line from the writer's own option; the reader's setting does not
    // reach it.
    SetCountLine(m_pOther.Get(), 1);
    const std::string szAgain = m_sDir.Path("again.txt");
    QmCopyLines(m_pFile.Get(), m_pOther.Get(), szPath, szAgain, keResultDataType_PointXYZRGBA);
    EXPECT_EQ(QmTextOf(szAgain), szGolden);
}

TEST_F(PureTxtFileTest, EveryLayoutWritesReadsAndWritesAgain)
{
    const std::string c_szPlain = "1.500000, -2.250000, 0.100000\n";
    struct
    {
        // The two words differ where the layout drops its word: PointXYZ is given 0x11 and
        // PointXYZI 0x078000FF, but neither reaches the text, so both read back as 0. A word that
        // is written appears as one unsigned decimal: 0xFFFFFF0A gives 4294967050, where a signed
        // print would give -246.
        int nType;
        unsigned int nWord; // written
        unsigned int nRead; // read back
        std::string szText;
    } const aCases[] = {
        {keResultDataType_3DPosition, 0, 0, c_szPlain},
        {keResultDataType_3DPointF, 0, 0, c_szPlain},
        {keResultDataType_PointXYZ, 0x11, 0, c_szPlain},
        {keResultDataType_PointXYZRGBA, 0x078000FFu, 0x078000FFu, "1.500000, -2.250000, 0.100000, 125829375\n"},
        {keResultDataType_PointXYZGray, 0xFFFFFF0Au, 0xFFFFFF0Au, "1.500000, -2.250000, 0.100000, 4294967050\n"},
        {keResultDataType_PointXYZI, 0x078000FFu, 0, c_szPlain},
        {keResultDataType_PointRGBA_D, 0x078000FFu, 0x078000FFu, "1.500000, -2.250000, 0.100000, 125829375\n"},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.nType);
        const SQmTextTestLine sLine(sCase.nType, {{{1.5, -2.25, 0.1}, sCase.nWord, {{1, 2}, {3, 4}}}});
        const std::string szPath = m_sDir.Path("layout.txt");
        QmWriteLines(m_pFile.Get(), szPath, sCase.nType, {sLine.View()});
        EXPECT_EQ(QmTextOf(szPath), sCase.szText);

        // Doubles come back as the float nearest to what was written.
        ASSERT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(sCase.nType), keFileAttach_Read),
                  keErrSuccess);
        // Only 0.1 needs the f suffix, because a float cannot hold it exactly; 1.5 and -2.25 are
        // the same in both widths.
        const SQmTextTestLine sExpected(sCase.nType, {{{1.5, -2.25, 0.1f}, sCase.nRead, {}}});
        EXPECT_EQ(ReadAll(sCase.nType), sExpected.aPoints);

        const std::string szAgain = m_sDir.Path("again.txt");
        QmCopyLines(m_pFile.Get(), m_pOther.Get(), szPath, szAgain, sCase.nType);
        EXPECT_EQ(QmTextOf(szAgain), sCase.szText);
    }
}

TEST_F(PureTxtFileTest, BatchesFillTheBufferOfEachLayout)
{
    std::vector<SQmTextTestPoint> aPoints;
    // Multiples of 0.5 and 0.25 in this range are exact both in a float and in six decimals, so
    // the last point can be compared without a tolerance.
    for (int i = 0; i < 20000; ++i)
        aPoints.push_back({{i * 0.5, -i * 0.25, 1}, 0, {}});
    const SQmTextTestLine sLine(keResultDataType_3DPointF, aPoints);
    const std::string szPath = m_sDir.Path("many.txt");
    QmWriteLines(m_pFile.Get(), szPath, keResultDataType_3DPointF, {sLine.View()});

    // The batch size follows from the layout chosen for reading, not from the one the file was
    // written in. A PointXYZ record has 16 bytes, so 8192 of them take 131072 bytes, and 20000
    // points split into 8192, 8192 and the remaining 3616.
    struct
    {
        int nType;
        std::vector<int> aBatches;
    } const aCases[] = {
        {keResultDataType_3DPosition, {4095, 4095, 4095, 4095, 3620}},
        {keResultDataType_3DPointF, {10922, 9078}},
        {keResultDataType_PointXYZ, {8192, 8192, 3616}},
        {keResultDataType_PointXYZGray, {8192, 8192, 3616}},
        {keResultDataType_PointXYZI, {4096, 4096, 4096, 4096, 3616}},
        {keResultDataType_PointRGBA_D, {4096, 4096, 4096, 4096, 3616}},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.nType);
        ASSERT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(sCase.nType), keFileAttach_Read),
                  keErrSuccess);
        std::vector<int> aBatches;
        const std::vector<unsigned char> aRecords = ReadAll(sCase.nType, &aBatches);
        EXPECT_EQ(aBatches, sCase.aBatches);
        // The last point of the file is the last one read.
        const SQmPointLayout& sLayout = *QmPointLayout(sCase.nType);
        const SQmKP3DPoint sLast = QmReadCoordinates(sLayout, aRecords.data() + aRecords.size() - sLayout.nRecordSize);
        EXPECT_EQ(sLast.x, 19999 * 0.5);
        EXPECT_EQ(sLast.y, -19999 * 0.25);
    }
}

// First lines of every kind: where the points start and what they are.
TEST_F(PureTxtFileTest, ReadsThePointsWhateverComesFirst)
{
    // A line without a fourth number gets the word 0xFFFFFFFF, even after a line that had one, so
    // nothing carries over. A line that stops parsing still counts as a point: "1.0, x" keeps its
    // 1 and leaves the other two coordinates 0. A first line that is a count, blank or other text
    // is skipped without yielding a point.
    struct
    {
        const char* szName;
        std::string szText;
        std::vector<SQmTextTestPoint> aPoints;
    } const aCases[] = {
        {"no count line",
         "1.0, 2.0, 3.0\n4.5, 5.5, 6.5\n",
         {{{1, 2, 3}, 0xFFFFFFFFu, {}}, {{4.5, 5.5, 6.5}, 0xFFFFFFFFu, {}}}},
        {"a count line",
         "2                 \n1.0, 2.0, 3.0\n4.5, 5.5, 6.5\n",
         {{{1, 2, 3}, 0xFFFFFFFFu, {}}, {{4.5, 5.5, 6.5}, 0xFFFFFFFFu, {}}}},
        {"an unfinished count line", "                  \n1.0, 2.0, 3.0\n", {{{1, 2, 3}, 0xFFFFFFFFu, {}}}},
        {"a first line that is no point", "# points\n1.0, 2.0, 3.0\n", {{{1, 2, 3}, 0xFFFFFFFFu, {}}}},
        {"blanks between the numbers",
         "1.5 2.5 3.5\n-1 +2 3e1\n",
         {{{1.5, 2.5, 3.5}, 0xFFFFFFFFu, {}}, {{-1, 2, 30}, 0xFFFFFFFFu, {}}}},
        {"bare commas", "1.5,2.5,3.5,9\n", {{{1.5, 2.5, 3.5}, 9, {}}}},
        {"a colour word missing",
         "1.0, 2.0, 3.0, 7\n1.0, 2.0, 3.0\n",
         {{{1, 2, 3}, 7, {}}, {{1, 2, 3}, 0xFFFFFFFFu, {}}}},
        {"a line that does not parse",
         "1.0, 2.0, 3.0\n1.0, x\n",
         {{{1, 2, 3}, 0xFFFFFFFFu, {}}, {{1, 0, 0}, 0xFFFFFFFFu, {}}}},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        ASSERT_EQ(AttachText(sCase.szText, keResultDataType_PointXYZRGBA), keErrSuccess);
        EXPECT_EQ(ReadAll(keResultDataType_PointXYZRGBA),
                  SQmTextTestLine(keResultDataType_PointXYZRGBA, sCase.aPoints).aPoints);
    }

    // A colour word is read only into the coloured layouts.
    ASSERT_EQ(AttachText("1.0, 2.0, 3.0, 7\n", keResultDataType_PointXYZ), keErrSuccess);
    EXPECT_EQ(ReadAll(keResultDataType_PointXYZ),
              SQmTextTestLine(keResultDataType_PointXYZ, {{{1, 2, 3}, 0, {}}}).aPoints);
}

TEST_F(PureTxtFileTest, CountOptionIsFixedAtAttach)
{
    const SQmTextTestLine sLine(keResultDataType_3DPointF, {{{1, 2, 3}, 0, {}}, {{4, 5, 6}, 0, {}}});
    const std::string szPath = m_sDir.Path("count.txt");
    const std::string szPoints = "1.000000, 2.000000, 3.000000\n4.000000, 5.000000, 6.000000\n";

    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Write), keErrSuccess);
    // Switched on after Attach, the option has no effect on this file, which gets no count line.
    static_cast<CQmPureTxtFile*>(m_pFile.Get())->EnablePointCount(1);
    EXPECT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrSuccess);
    m_pFile->Detach();
    EXPECT_EQ(QmTextOf(szPath), szPoints);

    // On at Attach: the count is written even when the option is off by then,
    // and a line without its array changes no count.
    SQmLaserLineData sNull{};
    sNull.nPointCount = 5;
    // Nothing sets the option here: EnablePointCount(1) above is still in force after Detach, so
    // this Attach is the one that settles on a count line.
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), keResultDataType_3DPointF, keFileAttach_Write), keErrSuccess);
    SetCountLine(m_pFile.Get(), 0);
    EXPECT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrSuccess);
    // The 5 points it claims are not added, so the count stays at 2 instead of becoming 7.
    EXPECT_EQ(m_pFile->WriteLaserLine(sNull), keErrFileWriteEmpty);
    m_pFile->Detach();
    EXPECT_EQ(QmTextOf(szPath), "2                 \n" + szPoints);
}

TEST_F(PureTxtFileTest, AttachFailuresLeaveTheObjectDetached)
{
    // The code comes from Attach itself, before any read: a count line with nothing after it is as
    // empty as a file of no bytes. Type -1 is refused although the text is valid. After each
    // refusal the helper attaches the valid text, which would fail if the object were still
    // attached.
    QmExpectAttachFailures(m_pFile.Get(), "1.0, 2.0, 3.0\n",
                           {{"an empty file", "", keResultDataType_PointXYZ, keErrFileEnd},
                            {"a count line and nothing more", "3\n", keResultDataType_PointXYZ, keErrFileEnd},
                            {"a layout without records", "1.0, 2.0, 3.0\n", -1, keErrUnknown}});

    // A second Attach keeps the first one.
    const std::string szValid = m_sDir.Path("valid.txt");
    QmWriteText(szValid, "1.0, 2.0, 3.0\n");
    ASSERT_EQ(m_pFile->Attach(szValid.c_str(), keResultDataType_PointXYZ, keFileAttach_Read), keErrSuccess);
    EXPECT_EQ(m_pFile->Attach(szValid.c_str(), keResultDataType_PointXYZ, keFileAttach_Read), keErrFileAttach);
    // 16 bytes are one PointXYZ record: the refused Attach neither closed the first file nor used
    // up its only point.
    EXPECT_EQ(ReadAll(keResultDataType_PointXYZ).size(), 16u);
}

TEST_F(PureTxtFileTest, WriterRefusesLinesItCannotWrite)
{
    const SQmTextTestLine sLine(keResultDataType_3DPointF, {{{1, 2, 3}, 0, {}}});
    const std::string szPath = m_sDir.Path("unknown.txt");
    // Attach for writing accepts type 7, whereas the reading Attach in the test above refuses -1.
    // Here the refusal comes with the first line, so the file exists but stays empty.
    ASSERT_EQ(m_pFile->Attach(szPath.c_str(), static_cast<EQmResultDataType>(7), keFileAttach_Write), keErrSuccess);
    EXPECT_EQ(m_pFile->WriteLaserLine(sLine.View()), keErrFileRead);
    m_pFile->Detach();
    EXPECT_EQ(QmTextOf(szPath), "");

    const unsigned char byOn = 1;
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_ScanSpeed, &byOn, 1), keErrFileParamNotSupport);
    EXPECT_EQ(m_pFile->SetParam(keLaserFileParam_HasSwingAngle, &byOn, 1), keErrFileParamNotSupport);
    EXPECT_EQ(m_pFile->GetFileSize(), keErrDeviceNotSupport);
}

TEST(PureTxtFileSupport, RecognisesCountAndPointLines)
{
    // The first line decides: a count padded with blanks, or three or four numbers with a decimal
    // point among them. "-1.0,2,3" passes although its later numbers are whole, while "1, 2, 3"
    // does not. The blank first line is refused despite the valid point after it, yet Attach reads
    // such a file, so the probe is stricter than the reader.
    QmExpectProbes(&CQmPureTxtFile::IsSupportFile,
                   {
                       {"1.5 2.5 3.5\n", true},
                       {"1.000000, 2.000000, 3.000000, 255\n", true},
                       {"7                 \n", true},
                       {"-1.0,2,3\n", true},
                       {"1, 2, 3\n", false}, // no decimal point
                       {"1.0, 2.0\n", false},
                       {"1.0, 2.0, 3.0, 4, 5\n", false},
                       {"ply\nformat ascii 1.0\n", false},
                       {"LineNum:3         \n", false},
                       {"                  \n1.0, 2.0, 3.0\n", false}, // a writer that never reached Detach
                       {"1.0x 2.0 3.0\n", false},                      // the scan ends at the letter
                       {"", false},
                   });
}

} // namespace
