// Text formats under a comma-decimal locale set by the application: the
// bytes written and the numbers read are those of the "C" locale.
#include <clocale>
#include <cstdio>
#include <locale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IQmLaserFile.h"
#include "QmTestFiles.h"
#include "TextFileTestKit.h"
#include "kernel/QmUniqueRef.h"

namespace {

// Writes the same two points under the "C" locale and under a comma-decimal one, then compares the
// text and the records read back, byte for byte. WriteAndRead makes one round trip through a new
// file object, and CQmAppLocale keeps the comma locale in force for its scope. The "C" round must
// run first, as it supplies the reference.
constexpr char c_szCommaLocale[] = "de_DE.UTF-8";

// The text formats, written and read in the coloured float layout.
const EQmLaserFileType c_aTextFormats[] = {keLaserFileType_PureTxt, keLaserFileType_LaserTxt};

// Sets the application's locale, C and C++ alike, for the test's duration.
class CQmAppLocale
{
public:
    explicit CQmAppLocale(const char* szName) : m_bSet(std::setlocale(LC_ALL, szName) != nullptr)
    {
        // std::locale throws for a name the system lacks, so it is built only once setlocale has
        // accepted that name.
        if (m_bSet)
            std::locale::global(std::locale(szName));
    }
    ~CQmAppLocale()
    {
        // Goes back to "C", not to whatever was set before, and does so even when an ASSERT leaves
        // the test early.
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    bool IsSet() const { return m_bSet; }

private:
    bool m_bSet;
};

struct SQmWritten
{
    std::string szText;
    std::vector<unsigned char> aRead;
};

SQmWritten WriteAndRead(EQmLaserFileType eType, const std::string& szPath, const SQmTextTestLine& sLine)
{
    SQmWritten sResult;
    QmUniqueRef<IQmLaserFile> pFile;
    EXPECT_TRUE(QmCreateLaserFile(eType, pFile.Put()));
    const double dSpeed = 0.75;
    // The result is left unchecked because the pure text format refuses a scan speed.
    pFile->SetParam(keLaserFileParam_ScanSpeed, reinterpret_cast<const unsigned char*>(&dSpeed), sizeof(dSpeed));
    QmWriteLines(pFile.Get(), szPath, keResultDataType_PointXYZRGBA, {sLine.View()});
    sResult.szText = QmTextOf(szPath);
    EXPECT_EQ(pFile->Attach(szPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Read), 0);
    int nValid = 0;
    if (const SQmLaserLineData* pLine = pFile->ReadLaserLine(nValid))
        sResult.aRead.assign(pLine->p3DPoint, pLine->p3DPoint + pLine->nPointCount * sizeof(SQmKPPointXYZRGBA));
    return sResult;
}

TEST(TextLocale, CommaDecimalLocaleChangesNoByte)
{
    CQmTempDir sDir;
    const SQmTextTestLine sLine(
        keResultDataType_PointXYZRGBA,
        {{{1.5, -0.25, 1234.125}, 0x00804020u, {{1, 2}, {3, 4}}}, {{-7.0625, 0.5, 3}, 0x000000FFu, {{5, 6}, {7, 8}}}},
        9);
    for (EQmLaserFileType eType : c_aTextFormats) {
        SCOPED_TRACE(eType);
        const SQmWritten sInC = WriteAndRead(eType, sDir.Path("c.txt"), sLine);
        // Pins the reference itself, so that two equally wrong texts cannot pass as equal.
        EXPECT_NE(sInC.szText.find("1234.125000"), std::string::npos) << sInC.szText;
        EXPECT_EQ(sInC.aRead.size(), 2 * sizeof(SQmKPPointXYZRGBA));

        // Lives for one pass of the loop, so the next format's reference is again written under
        // "C".
        CQmAppLocale sLocale(c_szCommaLocale);
        ASSERT_TRUE(sLocale.IsSet()) << c_szCommaLocale << " is not installed; scripts/test installs it";
        char szProbe[16];
        // Shows that the comma is really in force; without it the comparison below would prove
        // nothing.
        std::snprintf(szProbe, sizeof(szProbe), "%.1f", 1.5);
        ASSERT_STREQ(szProbe, "1,5") << "the locale does not write a decimal comma";

        const SQmWritten sInComma = WriteAndRead(eType, sDir.Path("comma.txt"), sLine);
        EXPECT_EQ(sInComma.szText, sInC.szText);
        EXPECT_EQ(sInComma.aRead, sInC.aRead);
    }
}

} // namespace
