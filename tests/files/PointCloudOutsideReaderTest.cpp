// Our PCD and PLY files read by outside tools: PCL's converters (pcl-tools)
// and, where it is installed, Open3D's Python module. Each tool's output is
// read back and compared with the points we wrote. A test whose tool is
// missing is skipped and says so.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CQmPcdFile.h"
#include "CQmPlyFile.h"
#include "PointCloudTestKit.h"

namespace {

struct SQmWritten
{
    std::string strPath;
    std::vector<SQmTestPoint> aPoints;
};

class PointCloudOutsideReaderTest : public ::testing::Test
{
protected:
    // Writes the test grid with our writer of that format, ascii or binary.
    SQmWritten Write(bool (*pfnCreate)(IQmLaserFile**), const std::string& strName, int nType, bool bBinary)
    {
        SQmWritten sWritten{m_sDir.Path(strName), QmTestGrid(150)};
        QmUniqueRef<IQmLaserFile> pFile;
        EXPECT_TRUE(pfnCreate(pFile.Put()));
        const unsigned char byBinary = bBinary ? 1 : 0;
        EXPECT_EQ(pFile->SetParam(keLaserFileParam_BinaryData, &byBinary, 1), keErrSuccess);
        const CQmTestCloud sCloud(nType, sWritten.aPoints);
        EXPECT_EQ(QmWriteLines(pFile.Get(), sWritten.strPath, nType, {&sCloud}), keErrSuccess);
        return sWritten;
    }

    // Reads a tool's output with our reader of that format and compares it with what we wrote.
    void ExpectSame(bool (*pfnCreate)(IQmLaserFile**), const std::string& strPath, const SQmWritten& sWritten,
                    bool bColour)
    {
        QmUniqueRef<IQmLaserFile> pFile;
        ASSERT_TRUE(pfnCreate(pFile.Put()));
        const SQmReadBack sBack = QmReadAll(pFile.Get(), strPath, keResultDataType_PointXYZRGBA);
        ASSERT_EQ(sBack.nAttach, keErrSuccess);
        ASSERT_EQ(sBack.aPoints.size(), sWritten.aPoints.size());
        for (size_t i = 0; i < sBack.aPoints.size(); ++i) {
            const SQmTestPoint& s = sWritten.aPoints[i];
            ASSERT_EQ(sBack.aPoints[i].x, s.x) << i;
            ASSERT_EQ(sBack.aPoints[i].y, s.y) << i;
            ASSERT_EQ(sBack.aPoints[i].z, s.z) << i;
            if (bColour) {
                ASSERT_EQ(sBack.aWords[i] & 0xFFFFFFu, QmRGBA(s.aRGBA[0], s.aRGBA[1], s.aRGBA[2], 0)) << i;
            }
        }
    }

    CQmTempDir m_sDir;
};

TEST_F(PointCloudOutsideReaderTest, PclConvertsOurPlyFilesToPcd)
{
    if (!QmHasTool("pcl_ply2pcd"))
        GTEST_SKIP() << "pcl_ply2pcd is not installed (Debian package pcl-tools)";
    for (bool bBinary : {false, true}) {
        for (int nType : {keResultDataType_3DPointF, keResultDataType_PointXYZRGBA}) {
            SCOPED_TRACE(std::to_string(nType) + (bBinary ? " binary" : " ascii"));
            const SQmWritten sWritten = Write(CQmPlyFile::CreateInstance, "ours.ply", nType, bBinary);
            for (const char* szFormat : {"0", "1"}) {
                const std::string strOut = m_sDir.Path("pcl.pcd");
                ASSERT_EQ(
                    QmRunQuiet(std::string("pcl_ply2pcd -format ") + szFormat + " " + sWritten.strPath + " " + strOut),
                    0);
                ExpectSame(CQmPcdFile::CreateInstance, strOut, sWritten, nType == keResultDataType_PointXYZRGBA);
            }
        }
    }
}

TEST_F(PointCloudOutsideReaderTest, PclReadsOurPcdFiles)
{
    if (!QmHasTool("pcl_pcd2ply") || !QmHasTool("pcl_convert_pcd_ascii_binary"))
        GTEST_SKIP() << "pcl_pcd2ply or pcl_convert_pcd_ascii_binary is not installed (Debian package pcl-tools)";
    for (bool bBinary : {false, true}) {
        for (int nType : {keResultDataType_3DPointF, keResultDataType_PointXYZRGBA}) {
            SCOPED_TRACE(std::to_string(nType) + (bBinary ? " binary" : " ascii"));
            const SQmWritten sWritten = Write(CQmPcdFile::CreateInstance, "ours.pcd", nType, bBinary);
            // PCL's PLY writer mishandles an rgb field of type U (it writes the
            // whole word in place of the three colour bytes), so coloured
            // files are checked through PCL's own PCD writer alone.
            if (nType == keResultDataType_3DPointF) {
                const std::string strPly = m_sDir.Path("pcl.ply");
                ASSERT_EQ(QmRunQuiet("pcl_pcd2ply -format 0 -use_camera 0 " + sWritten.strPath + " " + strPly), 0);
                ExpectSame(CQmPlyFile::CreateInstance, strPly, sWritten, false);
            }
            for (const char* szFormat : {"0", "1"}) {
                const std::string strPcd = m_sDir.Path("pcl.pcd");
                ASSERT_EQ(
                    QmRunQuiet("pcl_convert_pcd_ascii_binary " + sWritten.strPath + " " + strPcd + " " + szFormat), 0);
                ExpectSame(CQmPcdFile::CreateInstance, strPcd, sWritten, nType == keResultDataType_PointXYZRGBA);
            }
        }
    }
}

TEST_F(PointCloudOutsideReaderTest, Open3DReadsOurPcdAndPlyFiles)
{
    // Debian's module belongs to the system's interpreter, which another on the path may hide.
    std::string strPython;
    for (const char* szPython : {"/usr/bin/python3", "python3"}) {
        if (strPython.empty() && QmRunQuiet(std::string(szPython) + " -c 'import open3d'") == 0)
            strPython = szPython;
    }
    if (strPython.empty())
        GTEST_SKIP() << "Open3D's Python module is not installed (Debian package python3-open3d)";
    // For each file given, writes "<file>.txt": the point and colour counts,
    // then x y z and the colour bytes of each point. One run for all files,
    // as the module takes seconds to load.
    const std::string strScript = m_sDir.Path("read.py");
    std::ofstream(strScript)
        << "import sys\nimport numpy as np\nimport open3d as o3d\n"
           "for path in sys.argv[1:]:\n"
           "    pc = o3d.io.read_point_cloud(path)\n"
           "    p = np.asarray(pc.points)\n    c = np.asarray(pc.colors)\n"
           "    with open(path + '.txt', 'w') as f:\n"
           "        f.write('%d %d\\n' % (len(p), len(c)))\n"
           "        for i in range(len(p)):\n"
           "            f.write('%r %r %r %d %d %d\\n' % (p[i][0], p[i][1], p[i][2],\n"
           "                    round(c[i][0] * 255), round(c[i][1] * 255), round(c[i][2] * 255)))\n";
    struct SCase
    {
        bool (*pfnCreate)(IQmLaserFile**);
        const char* szName;
        bool bBinary;
    };
    const SCase aCases[] = {{CQmPcdFile::CreateInstance, "ascii.pcd", false},
                            {CQmPcdFile::CreateInstance, "binary.pcd", true},
                            {CQmPlyFile::CreateInstance, "ascii.ply", false},
                            {CQmPlyFile::CreateInstance, "binary.ply", true}};
    std::vector<SQmWritten> aWritten;
    std::string strCommand = strPython + " " + strScript;
    for (const SCase& sCase : aCases) {
        aWritten.push_back(Write(sCase.pfnCreate, sCase.szName, keResultDataType_PointXYZRGBA, sCase.bBinary));
        strCommand += " " + aWritten.back().strPath;
    }
    ASSERT_EQ(QmRunQuiet(strCommand), 0);
    for (const SQmWritten& sWritten : aWritten) {
        SCOPED_TRACE(sWritten.strPath);
        std::ifstream sIn(sWritten.strPath + ".txt");
        size_t nPoints = 0;
        size_t nColours = 0;
        sIn >> nPoints >> nColours;
        ASSERT_EQ(nPoints, sWritten.aPoints.size());
        ASSERT_EQ(nColours, sWritten.aPoints.size());
        for (const SQmTestPoint& s : sWritten.aPoints) {
            double x = 0, y = 0, z = 0;
            int r = 0, g = 0, b = 0;
            sIn >> x >> y >> z >> r >> g >> b;
            ASSERT_EQ(x, s.x);
            ASSERT_EQ(y, s.y);
            ASSERT_EQ(z, s.z);
            ASSERT_EQ(r, s.aRGBA[0]);
            ASSERT_EQ(g, s.aRGBA[1]);
            ASSERT_EQ(b, s.aRGBA[2]);
        }
    }
}

} // namespace
