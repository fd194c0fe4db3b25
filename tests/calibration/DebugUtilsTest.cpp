/*
 * Saves calibration values through QmDebugUtils, compares the files byte for byte with fixed
 * texts, then loads them back and compares the values. The fixture gives the tests a temporary
 * folder, and ReadText and WriteText move whole files through it, so a test can also feed the
 * loaders a hand-written text. Other tests pin what a loader leaves alone when a line is
 * malformed, a count does not match the lines or the file is missing. The last test repeats the
 * round trip under a locale whose decimal sign is the separator used between the fields.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "../files/QmTestFiles.h"
#include "QmDebugUtils.h"

namespace {

std::string ReadText(const std::string& sPath)
{
    const std::vector<unsigned char> v = QmReadBytes(sPath);
    return {v.begin(), v.end()};
}

void WriteText(const std::string& sPath, const std::string& sText)
{
    QmWriteBytes(sPath, QmBytesOf(sText));
}

bool SameRecords(const std::vector<SQmPanelCalibData>& a, const std::vector<SQmPanelCalibData>& b)
{
    // The sizes are compared first, so memcmp never reads past the shorter vector, and the empty
    // check keeps a possibly null data() away from it. The comparison is of bits, not values: 0.0
    // and -0.0 would count as different.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

// The application runs in a comma-decimal locale, in C and in C++.
class CommaLocale
{
public:
    CommaLocale()
    {
        try {
            // The std::locale constructor throws std::runtime_error when the machine lacks the
            // locale. It runs before global() is called, so m_previous then still holds the copy
            // of the global locale taken at its own construction, and the destructor can restore
            // it either way.
            m_previous = std::locale::global(std::locale("de_DE.utf8"));
            m_bActive = std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
        } catch (const std::runtime_error&) {
        }
    }
    ~CommaLocale()
    {
        // Locales are process-wide, so without this the tests that run later would format numbers
        // with commas.
        std::locale::global(m_previous);
        std::setlocale(LC_ALL, "C");
    }
    bool Active() const { return m_bActive; }

private:
    std::locale m_previous;
    bool m_bActive = false;
};

class DebugFiles : public testing::Test
{
protected:
    std::string Path(const char* szName) const { return m_dir.Path(szName); }
    CQmTempDir m_dir;
};

const char c_szRGBText[] = "1.000000,2.000000,3.000000,4.000000\n"
                           "0.500000,-1.250000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,"
                           "9.000000,10.000000,11.123457\n";

TEST_F(DebugFiles, RGBCalibrationAndSyncFilesMatchTheirGoldenTexts)
{
    float afA[4] = {1, 2, 3, 4};
    float afB[12] = {0.5f, -1.25f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11.1234567f};
    QmDebugUtils::SaveRGBCalibParam(Path("rgb.txt").c_str(), afA, afB);
    EXPECT_EQ(ReadText(Path("rgb.txt")), c_szRGBText);
    float afLoadA[4] = {}, afLoadB[12] = {};
    QmDebugUtils::LoadRGBCalibParam(Path("rgb.txt").c_str(), afLoadA, afLoadB);
    EXPECT_EQ(std::vector<float>(afLoadA, afLoadA + 4), std::vector<float>(afA, afA + 4));
    EXPECT_EQ(afLoadB[1], -1.25f);
    EXPECT_EQ(afLoadB[11], 11.123457f); // six decimals kept

    float afP[2] = {2.0f, -3.25f}, afQ[2] = {0.125f, 100.0f};
    QmDebugUtils::SaveRGBASyncParam(Path("sync.txt").c_str(), 1.5f, afP, afQ, 4294967295u);
    // The count goes out as a signed number, so 4294967295 appears as -1. Loading it into an
    // unsigned int wraps it back to 4294967295, as checked below.
    EXPECT_EQ(ReadText(Path("sync.txt")), "1.500000,2.000000,-3.250000,0.125000,100.000000,-1\n");
    float fValue = 0, afLoadP[2] = {}, afLoadQ[2] = {};
    unsigned int nCount = 0;
    QmDebugUtils::LoadRGBASyncParam(Path("sync.txt").c_str(), fValue, afLoadP, afLoadQ, nCount);
    EXPECT_EQ(fValue, 1.5f);
    EXPECT_EQ(afLoadP[1], -3.25f);
    EXPECT_EQ(afLoadQ[1], 100.0f);
    EXPECT_EQ(nCount, 4294967295u);
}

TEST_F(DebugFiles, OtherParametersMatchTheirGoldenText)
{
    const OtherParam sParam{1, -2, 0.5, 1.25, 3, -4.75, 4000000000u, 1e6};
    QmDebugUtils::SaveOtherParam(Path("other.txt").c_str(), {1280, 1024}, sParam);
    // Unlike the count in the sync file, nParam4 is written unsigned: 4000000000 does not fit a
    // signed 32-bit int and would otherwise come out negative.
    EXPECT_EQ(ReadText(Path("other.txt")), "1280,1024\n1,-2,0.500000,1.250000,3,-4.750000,4000000000,1000000.000000\n");
    SQmVideoResolution sFrame;
    OtherParam sLoaded{};
    QmDebugUtils::LoadOtherParam(Path("other.txt").c_str(), sFrame, sLoaded);
    EXPECT_EQ(sFrame.nWidth, 1280u);
    EXPECT_EQ(sFrame.nHeight, 1024u);
    EXPECT_EQ(std::vector<double>({double(sLoaded.nParam1), double(sLoaded.nParam2), sLoaded.dParam1, sLoaded.dParam2,
                                   double(sLoaded.nParam3), sLoaded.dParam3, double(sLoaded.nParam4), sLoaded.dParam4}),
              std::vector<double>({1, -2, 0.5, 1.25, 3, -4.75, 4000000000.0, 1e6}));

    // A malformed line fills the fields before the first mismatch.
    WriteText(Path("bad.txt"), "640,x\n7,8,abc\n");
    // sFrame still holds 1280 x 1024 from the load above, so "640,x" replaces the width and leaves
    // the height at 1024. The second line is read even though the first one failed, and dParam1
    // keeps its initial 0 because "abc" is no number.
    OtherParam sPartial{};
    QmDebugUtils::LoadOtherParam(Path("bad.txt").c_str(), sFrame, sPartial);
    EXPECT_EQ(sFrame.nWidth, 640u);
    EXPECT_EQ(sFrame.nHeight, 1024u);
    EXPECT_EQ(sPartial.nParam1, 7);
    EXPECT_EQ(sPartial.nParam2, 8);
    EXPECT_EQ(sPartial.dParam1, 0.0);
}

TEST_F(DebugFiles, StaticPanelSaveAndLoad)
{
    const std::vector<SQmPanelCalibData> vRecords = {{1, 1.5f, 2, 3}, {-2, 0.25f, 0, -1}, {3, 7, 8, 9.5f}};
    // The second column is not part of a record: it is the record's index times the step, here 0 x
    // 0.5, 1 x 0.5 and 2 x 0.5. The loader gets the step back from it, so a file with one record
    // cannot give a step.
    QmDebugUtils::SaveStaticPanelParam(Path("panel.txt").c_str(), 0.5f, vRecords.data(), 3);
    EXPECT_EQ(ReadText(Path("panel.txt")), "3\n"
                                           "1,0.000,1.500000,2.000000,3.000000\n"
                                           "-2,0.500,0.250000,0.000000,-1.000000\n"
                                           "3,1.000,7.000000,8.000000,9.500000\n");
    float fStep = 0.0f;
    std::vector<SQmPanelCalibData> vLoaded;
    QmDebugUtils::LoadStaticPanelParam(Path("panel.txt").c_str(), fStep, vLoaded);
    EXPECT_EQ(fStep, 0.5f);
    EXPECT_TRUE(SameRecords(vLoaded, vRecords));
}

TEST_F(DebugFiles, StaticPanelLoadTakesNoMoreRecordsThanTheFileHolds)
{
    const std::vector<SQmPanelCalibData> vBefore = {{90, 91, 92, 93}, {80, 81, 82, 83}, {70, 71, 72, 73}};
    struct Case
    {
        const char* szName;
        std::string sText;
        std::vector<SQmPanelCalibData> vBefore;
        float fStep;
        std::vector<SQmPanelCalibData> vExpected;
    };
    const std::string sLong(300, '1');
    // The resulting size is the count, but no more than the larger of the complete lines read and
    // the records held before. Count 5 with one line and three old records gives 3, the first one
    // overwritten; count 1 with no lines cuts three to 1. The huge count gives 2, so memory must
    // not be reserved from the count alone. Without a count nothing changes.
    const Case aCases[] = {
        {"count below the lines", "2\n1,0,1,1,1\n2,0.75,2,2,2\n3,1.5,3,3,3\n", {}, 0.75f, {{1, 1, 1, 1}, {2, 2, 2, 2}}},
        {"count of 1", "1\n1,0,1,1,1\n2,0.75,2,2,2\n", {}, 9.0f, {{1, 1, 1, 1}}},
        {"huge count, two lines", "4294967295\n1,0,1,1,1\n2,0.75,2,2,2\n", {}, 0.75f, {{1, 1, 1, 1}, {2, 2, 2, 2}}},
        {"count above the lines, larger records before",
         "5\n1,0,1,1,1\n",
         vBefore,
         9.0f,
         {{1, 1, 1, 1}, vBefore[1], vBefore[2]}},
        {"count below the records before", "1\n", vBefore, 9.0f, {vBefore[0]}},
        {"malformed line keeps what the record held",
         "2\n5,0,x\n6\n",
         vBefore,
         9.0f,
         {{5, 91, 92, 93}, {6, 81, 82, 83}}},
        {"last line without its line feed", "2\n1,0,1,1,1\n2,0.75,2,2,2", {}, 9.0f, {{1, 1, 1, 1}}},
        {"too long a line stops the reading", "3\n1,0,1,1,1\n" + sLong + "\n3,1.5,3,3,3\n", {}, 9.0f, {{1, 1, 1, 1}}},
        {"count 0", "0\n1,0,1,1,1\n", vBefore, 9.0f, {}},
        {"empty file", "", vBefore, 9.0f, vBefore},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        WriteText(Path("panel.txt"), c.sText);
        // 9 stands in no file's step column, so an expected step of 9 means the loader did not
        // touch it.
        float fStep = 9.0f;
        std::vector<SQmPanelCalibData> vRecords = c.vBefore;
        QmDebugUtils::LoadStaticPanelParam(Path("panel.txt").c_str(), fStep, vRecords);
        EXPECT_EQ(fStep, c.fStep);
        EXPECT_TRUE(SameRecords(vRecords, c.vExpected)) << vRecords.size();
    }
}

TEST_F(DebugFiles, MissingOrUnwritableFilesChangeNothing)
{
    float afA[4] = {1, 2, 3, 4}, afB[12] = {};
    QmDebugUtils::LoadRGBCalibParam(Path("missing.txt").c_str(), afA, afB);
    EXPECT_EQ(afA[3], 4.0f);
    float fStep = 9.0f;
    std::vector<SQmPanelCalibData> vRecords(2, SQmPanelCalibData{1, 2, 3, 4});
    QmDebugUtils::LoadStaticPanelParam(Path("missing.txt").c_str(), fStep, vRecords);
    EXPECT_EQ(vRecords.size(), 2u);
    EXPECT_EQ(fStep, 9.0f);

    // The parent folder does not exist, so opening the file for writing fails; the savers must
    // neither crash nor create the folder.
    const std::string sUnwritable = Path("no-such-folder/rgb.txt");
    QmDebugUtils::SaveRGBCalibParam(sUnwritable.c_str(), afA, afB);
    QmDebugUtils::SaveOtherParam(sUnwritable.c_str(), {}, OtherParam{});
    EXPECT_FALSE(std::filesystem::exists(sUnwritable));
}

TEST_F(DebugFiles, CommaDecimalLocaleChangesNoByte)
{
    // The object must live to the end of the test, since its destructor restores the locale, also
    // when the skip below returns early. Under this locale 0.5 would print as "0,500000" and read
    // as two fields.
    CommaLocale sLocale;
    if (!sLocale.Active())
        GTEST_SKIP() << "no de_DE.utf8 locale on this machine";
    float afA[4] = {1, 2, 3, 4};
    float afB[12] = {0.5f, -1.25f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11.1234567f};
    QmDebugUtils::SaveRGBCalibParam(Path("rgb.txt").c_str(), afA, afB);
    EXPECT_EQ(ReadText(Path("rgb.txt")), c_szRGBText);
    float afLoadB[12] = {};
    QmDebugUtils::LoadRGBCalibParam(Path("rgb.txt").c_str(), afA, afLoadB);
    EXPECT_EQ(afLoadB[1], -1.25f);

    // A thousand records: the count is not grouped.
    std::vector<SQmPanelCalibData> vRecords(1000, SQmPanelCalibData{1, 0.5f, 0, 0});
    QmDebugUtils::SaveStaticPanelParam(Path("panel.txt").c_str(), 0.25f, vRecords.data(), 1000);
    const std::string sText = ReadText(Path("panel.txt"));
    // "1000" and its line feed take up positions 0 to 4, so a search from 5 finds the end of the
    // second line. A grouped count, "1.000", would fail here.
    EXPECT_EQ(sText.substr(0, sText.find('\n', 5) + 1), "1000\n1,0.000,0.500000,0.000000,0.000000\n");
    float fStep = 0.0f;
    std::vector<SQmPanelCalibData> vLoaded;
    QmDebugUtils::LoadStaticPanelParam(Path("panel.txt").c_str(), fStep, vLoaded);
    EXPECT_EQ(fStep, 0.25f);
    EXPECT_TRUE(SameRecords(vLoaded, vRecords));
}

} // namespace
