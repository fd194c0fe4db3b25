// The laser-file factory over every format that is built: creation by
// number, and recognition of files made by each writer - finished, cut off
// while the writer was still attached, and made by hand.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IQmLaserFile.h"
#include "QmErrorCodes.h"
#include "QmLogUtils.h"
#include "QmTestFiles.h"
#include "TextFileTestKit.h"
#include "kernel/QmUniqueRef.h"
#include "logging/QmStandInLog.h"

namespace {

// Every format the factory creates, with what the recogniser answers for a
// file whose writer never reached Detach.
struct SQmFormatCase
{
    EQmLaserFileType eType;
    int nUnfinished;
};

const SQmFormatCase c_aFormats[] = {
    // Counted pure text and laser text start with blank placeholders; the
    // kit binary file has no trailing signature yet.
    {keLaserFileType_PureTxt, keLaserFileType_None},
    {keLaserFileType_LaserTxt, keLaserFileType_None},
    {keLaserFileType_BinaryLaser, keLaserFileType_None},
};

QmUniqueRef<IQmLaserFile> Create(EQmLaserFileType eType)
{
    QmUniqueRef<IQmLaserFile> pFile;
    EXPECT_TRUE(QmCreateLaserFile(eType, pFile.Put())) << eType;
    return pFile;
}

// A writer with every option a format may take for its placeholders.
QmUniqueRef<IQmLaserFile> CreateWriter(EQmLaserFileType eType, const std::string& szPath)
{
    QmUniqueRef<IQmLaserFile> pFile = Create(eType);
    const unsigned char byOn = 1;
    pFile->SetParam(keLaserFileParam_PointCount, &byOn, 1);
    EXPECT_EQ(pFile->Attach(szPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Write), keErrSuccess);
    return pFile;
}

SQmTextTestLine TestLine(int nPoints)
{
    std::vector<SQmTextTestPoint> aPoints;
    for (int i = 0; i < nPoints; ++i)
        aPoints.push_back({{i * 0.5, 1.25, -i * 2.0}, 0x00FF8040u, {{i, 1}, {i + 3, 1}}});
    return SQmTextTestLine(keResultDataType_PointXYZRGBA, aPoints, 77);
}

TEST(LaserFileFactory, CreatesEachFormatUnattached)
{
    CQmTempDir sDir;
    for (const SQmFormatCase& sFormat : c_aFormats) {
        SCOPED_TRACE(sFormat.eType);
        QmUniqueRef<IQmLaserFile> pFile = Create(sFormat.eType);
        ASSERT_TRUE(pFile);
        int nValid = 0;
        EXPECT_EQ(pFile->ReadLaserLine(nValid), nullptr);
        EXPECT_EQ(pFile->WriteLaserLine(TestLine(1).View()), keErrFileRead);

        // What it writes is recognised as its format, and read back.
        const std::string szPath = sDir.Path("made.dat");
        pFile = CreateWriter(sFormat.eType, szPath);
        EXPECT_EQ(pFile->WriteLaserLine(TestLine(3).View()), keErrSuccess);
        pFile->Detach();
        EXPECT_EQ(QmIsSupportLaserType(szPath.c_str()), sFormat.eType);
        ASSERT_EQ(pFile->Attach(szPath.c_str(), keResultDataType_PointXYZRGBA, keFileAttach_Read), keErrSuccess);
        const SQmLaserLineData* pLine = pFile->ReadLaserLine(nValid);
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->nPointCount, 3);

        // Released without Detach, the writer completes the same file.
        const std::string szReleased = sDir.Path("released.dat");
        pFile = CreateWriter(sFormat.eType, szReleased);
        EXPECT_EQ(pFile->WriteLaserLine(TestLine(3).View()), keErrSuccess);
        pFile.Reset();
        EXPECT_EQ(QmReadBytes(szReleased), QmReadBytes(szPath));
    }
}

TEST(LaserFileFactory, RefusesNumbersWithoutAFormat)
{
    for (int nType : {static_cast<int>(keLaserFileType_None), 7, -1}) {
        SCOPED_TRACE(nType);
        IQmLaserFile* pFile = reinterpret_cast<IQmLaserFile*>(&nType);
        EXPECT_FALSE(QmCreateLaserFile(static_cast<EQmLaserFileType>(nType), &pFile));
        EXPECT_EQ(pFile, reinterpret_cast<IQmLaserFile*>(&nType));
    }
    EXPECT_FALSE(QmCreateLaserFile(keLaserFileType_LaserTxt, nullptr));
}

// The probe matrix: every format's finished and unfinished file, and files
// made by hand that more than one probe looks at.
TEST(LaserFileFactory, RecognisesEachFileInProbeOrder)
{
    CQmTempDir sDir;
    for (const SQmFormatCase& sFormat : c_aFormats) {
        SCOPED_TRACE(sFormat.eType);
        // Lines until the start of the file has reached the disk, copied
        // while the writer is still attached: a recording cut off mid-way.
        const std::string szPath = sDir.Path("recording.dat");
        const std::string szCut = sDir.Path("cut.dat");
        QmUniqueRef<IQmLaserFile> pFile = CreateWriter(sFormat.eType, szPath);
        const SQmTextTestLine sLine = TestLine(1000);
        for (int i = 0; i < 10000 && std::filesystem::file_size(szPath) == 0; ++i)
            ASSERT_EQ(pFile->WriteLaserLine(sLine.View()), keErrSuccess);
        ASSERT_GT(std::filesystem::file_size(szPath), 0u);
        std::filesystem::copy_file(szPath, szCut);
        pFile->Detach();
        EXPECT_EQ(QmIsSupportLaserType(szPath.c_str()), sFormat.eType);
        EXPECT_EQ(QmIsSupportLaserType(szCut.c_str()), sFormat.nUnfinished);
        std::filesystem::remove(szCut);
    }

    struct
    {
        const char* szName;
        std::string szText;
        int nExpected;
    } const aHandMade[] = {
        {"points", "1.5 2.5 3.5\n", keLaserFileType_PureTxt},
        {"a count line", "12\n1.0, 2.0, 3.0\n", keLaserFileType_PureTxt},
        // Both text probes accept it; the pure text probe is asked first.
        {"points before a header key", "1.0 2.0 3.0 DataType: 1\n", keLaserFileType_PureTxt},
        {"a header line", "PointAdjust: 1\n", keLaserFileType_LaserTxt},
        {"the signature without its tail", "{E2FAECC4-4E8B-46F8-8BF4-C09A1B8926B0}", keLaserFileType_None},
        {"a key without a colon", "DataType 1\n", keLaserFileType_None},
        {"an empty file", "", keLaserFileType_None},
    };
    for (const auto& sCase : aHandMade) {
        SCOPED_TRACE(sCase.szName);
        const std::string szPath = sDir.Path("hand.dat");
        QmWriteText(szPath, sCase.szText);
        EXPECT_EQ(QmIsSupportLaserType(szPath.c_str()), sCase.nExpected);
    }
    EXPECT_EQ(QmIsSupportLaserType(sDir.Path("missing.dat").c_str()), keLaserFileType_None);
    EXPECT_EQ(QmIsSupportLaserType(sDir.Path("").c_str()), keLaserFileType_None); // a directory
    EXPECT_EQ(QmIsSupportLaserType(nullptr), keLaserFileType_None);
}

// A writer whose bytes cannot all reach the disk says so in the log, with the
// path, whether it is detached or released.
TEST(LaserFileFactory, WriterLogsAFileItCouldNotComplete)
{
    CQmStandInLog sLog;
    ASSERT_TRUE(sLog.IsOpen()) << "libQmLog.so must be on the library path";
    sLog.Reset();
    ASSERT_EQ(QmLogUtils::Init(), 0);
    for (const SQmFormatCase& sFormat : c_aFormats) {
        for (bool bRelease : {false, true}) {
            SCOPED_TRACE(testing::Message() << sFormat.eType << (bRelease ? " released" : " detached"));
            sLog.Reset();
            QmUniqueRef<IQmLaserFile> pFile = CreateWriter(sFormat.eType, "/dev/full");
            EXPECT_EQ(pFile->WriteLaserLine(TestLine(2).View()), keErrSuccess);
            if (bRelease)
                pFile.Reset();
            else
                pFile->Detach();
            const std::vector<SQmStandInLogRecord> aRecords = sLog.Records();
            ASSERT_EQ(aRecords.size(), 1u);
            EXPECT_EQ(aRecords[0].nLevel, keLogLevel_Failure);
            EXPECT_NE(aRecords[0].strText.find("/dev/full"), std::string::npos) << aRecords[0].strText;
        }
    }

    // A complete file logs nothing.
    CQmTempDir sDir;
    sLog.Reset();
    for (const SQmFormatCase& sFormat : c_aFormats) {
        QmUniqueRef<IQmLaserFile> pFile = CreateWriter(sFormat.eType, sDir.Path("complete.dat"));
        EXPECT_EQ(pFile->WriteLaserLine(TestLine(2).View()), keErrSuccess);
    }
    EXPECT_TRUE(sLog.Records().empty());
    QmLogUtils::Destroy();
}

} // namespace
