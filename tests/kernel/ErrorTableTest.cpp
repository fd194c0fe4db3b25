/*
 * Pins the built-in error table row by row and checks how a resource manager looks codes up and
 * takes new ones. The expected rows are written out here as literals and compared both with the
 * stored table and with what LoadErrorString answers. The remaining tests register records of
 * their own and then look them up, covering duplicates, counts, missing terminators and null
 * arguments. Each test works on a manager created for it and released afterwards, so records
 * registered in one test do not reach another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "IQmResourceManager.h"
#include "QmErrorCodes.h"
#include "QmSafeRelease.h"
#include "kernel/QmBuiltInErrors.h"

namespace {

// One row holds the same code twice, as the named constant and as a literal, so that changing a
// constant's value fails the test. Rows follow storage order, not numeric order: -79944 stands
// before -79945, and sorting them would break the comparison by index. Different codes may share a
// text.
struct SExpectedError
{
    int nConstant;
    int nCode;
    const char* pszText;
};

// The whole built-in table in its stored order: constant, its value, its text.
const SExpectedError g_sExpectedTable[] = {
    {keErrSuccess, 0, "成功"},
    {keErrUnknown, -1, "未知错误"},
    {keErrNotInit, -60000, "未初始化"},
    {keErrUnsupportedInstance, -59999, "不支持的实例"},
    {keErrInvalidParam, -59998, "无效的参数"},
    {keErrConvertData, -59997, "转换数据失败"},
    {keErrDetectObjectNotExist, -59996, "检测对象不存在"},
    {keErrInvalidHandle, -59995, "无效的句柄"},
    {keErrNoSuchAlgorithm, -59994, "无此算法"},
    {keErrNullPointer, -59993, "空指针"},
    {keErrNoBaseLine, -59992, "没有基准线"},
    {keErrLockFailed, -59991, "锁失败"},
    {keErrStartWork, -59990, "开始工作"},
    {keErrInvalid3DData, -59989, "无效的3D数据"},
    {keErrNoBindDevice, -59988, "没有绑定设备"},
    {keErrCRCCheck, -59987, "CRC校验失败"},
    {keErrDataLengthInconsistent, -59986, "数据长度不一致"},
    {keErrParamEmpty, -59985, "参数为空"},
    {keErrGetProductReader, -58003, "获取产品读取器失败"},
    {keErrGetDeviceManager, -58002, "获取设备管理器失败"},
    {keErrGetDeviceEnumerator, -58001, "获取设备枚举器失败"},
    {keErrNetConnect, -69999, "网络连接失败"},
    {keErrNetInit, -69998, "网络初始化失败"},
    {keErrARPBind, -69997, "ARP绑定失败"},
    {keErrSendDataEmpty, -69996, "发送数据为空"},
    {keErrNetAbnormal, -69995, "网络异常"},
    {keErrSendData, -69994, "发送数据失败"},
    {keErrNetTimeOut, -69993, "网络超时"},
    {keErrInvalidSubnetMask, -69992, "无效的子网掩码"},
    {keErrInvalidIPAddress, -69991, "无效的IP地址"},
    {keErrInvalidGateway, -69990, "无效的网关地址"},
    {keErrDeviceNotSupport, -80000, "设备不支持"},
    {keErrInitFailed, -79999, "初始化失败"},
    {keErrDeviceNotFound, -79998, "没有找到设备"},
    {keErrTimeOut, -79997, "超时"},
    {keErrDeviceOffline, -79996, "设备离线"},
    {keErrInvalidDevice, -79995, "无效的设备"},
    {keErrEyeResolution, -79994, "眼睛分辨率错误"},
    {keErrInvalidParam_2, -79993, "无效的参数"},
    {keErrNoMemory, -79992, "没有可用的内存"},
    {keErrParseData, -79991, "解析数据失败"},
    {keErrInvalidDetectType, -79990, "无效的检测类型"},
    {keErrResultEmpty, -79989, "结果为空"},
    {keErrLaserEyeEmpty, -79988, "激光眼为空"},
    {keErrDetecting, -79987, "正在检测中"},
    {keErrCalibrate, -79986, "标定失败"},
    {keErrNoCalibData, -79985, "没有标定数据"},
    {keErrSetMainCamera, -79984, "设置主相机失败"},
    {keErrCreateDevice, -79983, "创建设备失败"},
    {keErrInvalidData, -79982, "无效的数据"},
    {keErrInvalidAlgorithm, -79981, "无效的算法"},
    {keErrInvalidDetectTool, -79980, "无效的检测工具"},
    {keErrCaptureResultEmpty, -79979, "采集数据结果为空"},
    {keErrCallBackEmpty, -79978, "回调为空"},
    {keErrData, -79977, "数据错误"},
    {keErrVersion, -79976, "版本错误"},
    {keErrDevice, -79975, "设备"},
    {keErrResultNotSatisfied, -79974, "结果不能满足"},
    {keErrMainDeviceNotFound, -79973, "没有找到主设备"},
    {keErrSameDevice, -79972, "设备相同"},
    {keErrCapturing, -79971, "正在采集中"},
    {keErrNotCapturing, -79970, "没有开始采集"},
    {keErrDisableReq, -79969, "Disable Req"},
    {keErrDeviceBusy, -79968, "设备繁忙"},
    {keErrCommandNotFound, -79967, "没有找到命令"},
    {keErrReceiveCommand, -79966, "接收命令错误"},
    {keErrImageLevel, -79965, "图像等级错误"},
    {keErrDeviceNotFound_2, -79964, "没有找到设备"},
    {keErrGetResult, -79963, "获取结果失败"},
    {keErrNoDevice, -79962, "无设备"},
    {keErrQueryThreshold, -79961, "查询门限失败"},
    {keErrUnsupportedParam, -79960, "不支持的参数"},
    {keErrGetImage, -79959, "获取图像失败"},
    {keErrSetSendFrequency, -79958, "设置发送频率失败"},
    {keErrInvalidType, -79957, "无效的类型"},
    {keErrCompareValue, -79956, "比较数值错误"},
    {keErrInvalidParseData, -79955, "无效的解析数据"},
    {keErrInvalidParseDataLength, -79954, "无效的解析数据长度"},
    {keErrGetResultEmpty, -79953, "获取结果为空"},
    {keErrParseData_2, -79952, "解析数据失败"},
    {keErrDataMismatch, -79951, "数据不匹配"},
    {keErrRequestMemory, -79950, "请求内存失败"},
    {keErrInvalidDeviceInfo, -79949, "无效设备信息"},
    {keErrInvalidNICIndex, -79948, "无效的网卡索引"},
    {keErrDataSizeNotEnough, -79944, "数据大小不够"},
    {keErrInvalidParamRange, -79945, "无效的参数范围"},
    {keErrSwingMotor, -79943, "摆动机构错误"},
    {keErrSwingMotorBusy, -79942, "摆动机构忙碌"},
    {keErrEncoder, -79941, "编码器错误"},
    {keErrSwingMotorProtect, -79940, "摆动机构触发电机保护"},
    {keErrInvalidDeviceInfo_2, -79939, "无效设备信息"},
    {keErrNICNotFound, -79938, "没有找到网卡"},
    {keErrAlgorithmNotFound, -79937, "没有找到算法"},
    {keErrSwingMotorNotCalibrated, -79936, "摆动机构没有标定"},
    {keErrInnerLibNotFound, -79935, "没有找到内部库"},
    {keErrNoSuchFunction, -79934, "无此功能"},
    {keErrCoreDataLengthMismatch, -79933, "核心数据长度不匹配"},
    {keErrDataLengthNotEnough, -79932, "数据长度不够"},
    {keErrInvalidParam_3, -79931, "无效的参数"},
    {keErrParamNotSet, -79930, "未设置过的参数"},
    {keErrDataLengthMismatch, -79929, "数据长度不匹配"},
    {keErrNullResult, -79928, "空结果"},
    {keErrImageReceive, -79926, "图像接收错误"},
    {keErrConfigIP, -79925, "配置IP错误"},
    {keErrInvalidROIRange, -79924, "ROI范围无效"},
    {keErrROINotSupportDetect, -79923, "当前ROI不支持检测"},
    {keErrDeviceLinkNotCreated, -79922, "沒有创建成功设备链接"},
    {keErrDeviceNotWritable, -79921, "当前设备不能为写"},
    {keErrCancelCalibrate, -79920, "取消标定失败"},
    {keErrBadMapData, -79919, "错误的Map数据"},
    {keErrSwingModuleUpgrade, -79918, "摆动模块升级失败"},
    {keErrNoRGBDevice, -79917, "没有RGB设备"},
    {keErrSwingModuleSPI, -79916, "摆动模块SPI通信异常"},
    {keErrRGBCameraNotEnabled, -79913, "未使能RGB相机"},
    {keErrSeamTrackImageCorrect, -79912, "焊缝跟踪图像校正错误"},
    {keErrSeamTrackROISize, -79911, "焊缝跟踪ROI尺寸错误"},
    {keErrSeamTrackCaptureFrameRate, -79910, "焊缝跟踪采集帧率错误"},
    {keErrSeamTrackOutputFrameRate, -79909, "焊缝跟踪输出帧率错误"},
    {keErrInvalidFileParam, -89999, "无效的文件参数"},
    {keErrMatchObject, -89998, "匹配物体失败"},
    {keErrInvalidFile, -89997, "无效的文件"},
    {keErrCreateDetectTool, -89996, "创建检测工具失败"},
    {keErrGetDetectTool, -89995, "获取检测工具失败"},
    {keErrGetConfigObject, -89994, "获取配置物体失败"},
    {keErrAlgorithmParam, -89993, "算法传入参数不正确"},
    {keErrDataFusion, -89992, "数据融合失败"},
    {keErrCreateAlgorithm, -89991, "创建算法失败"},
    {keErrResultNotReady, -89980, "结果没有准备好"},
    {keErrMD5Mismatch, -89989, "MD5不匹配"},
    {keErrUnsupportedImageCompress, -89988, "不支持的图像压缩"},
    {keErrInvalidImage, -89987, "无效的图像"},
    {keErrSaveImage, -89986, "存储图像失败"},
    {keErrConvertImage, -89985, "图像转换失败"},
    {keErrFillImage, -89984, "填充图像失败"},
    {keErrCompressImage, -89983, "压缩图像失败"},
    {keErrNoBindFile, -89982, "没有绑定文件"},
};

// Pairs a named constant with its literal value for codes that have a name but no row in the
// built-in table. A code given a text later has to move from this list to the expected table, at
// the position where it is stored.
struct SCodeWithoutText
{
    int nConstant;
    int nCode;
};

const SCodeWithoutText g_sCodesWithoutText[] = {
    {keErrFileAttach, -80006},        {keErrUnsupportedPointType, -89799}, {keErrFileParamNotSupport, -89966},
    {keErrImageChannel, -89967},      {keErrFileGUIDMismatch, -89968},     {keErrFileGUIDShort, -89969},
    {keErrFilePosOutOfRange, -89971}, {keErrFileWriteEmpty, -89973},       {keErrFileRead, -89978},
    {keErrFileEnd, -89979},
};

// GoogleTest builds a new fixture object for each test, so SetUp creates a manager that holds no
// records from earlier tests.
class ResourceManagerTest : public ::testing::Test
{
protected:
    // A failed assertion here skips the test body, so the bodies may use m_pManager without
    // checking it for null.
    void SetUp() override { ASSERT_TRUE(QmCreateResourceManager(&m_pManager)); }
    void TearDown() override { QmSafeRelease(&m_pManager); }

    // Looks a code up into a 256-byte buffer filled with a marker first, so
    // that a missing terminator shows.
    bool Lookup(int nCode, std::string* pText)
    {
        char szText[256];
        std::memset(szText, 'x', sizeof(szText));
        // The text is handed back whether or not the code was found, because a miss also writes a
        // text that the tests want to see. The callee receives no buffer size, so 256 bytes is the
        // room it has to stay within.
        const bool bFound = m_pManager->LoadErrorString(nCode, szText);
        *pText = std::string(szText, strnlen(szText, sizeof(szText)));
        return bFound;
    }

    // Owned by the fixture: filled through its address in SetUp and released through its address
    // in TearDown.
    IQmResourceManager* m_pManager = nullptr;
};

// Builds a record whose text is terminated whatever the input length. The record starts zeroed and
// strncpy may fill all but the last byte, so a text of 300 bytes would be kept as its first 255
// plus the NUL.
SQmErrorInfo MakeRecord(int nCode, const char* pszText)
{
    SQmErrorInfo sInfo{};
    sInfo.nErrorCode = nCode;
    std::strncpy(sInfo.szErrorText, pszText, sizeof(sInfo.szErrorText) - 1);
    return sInfo;
}

} // namespace

TEST_F(ResourceManagerTest, EveryBuiltInCodeHasItsTextInStoredOrder)
{
    int nCount = 0;
    const SQmErrorInfo* pTable = QmBuiltInErrors(&nCount);
    // This has to stop the test on a mismatch, because the loop uses nCount to index both tables
    // and a larger count would run past the expected one.
    ASSERT_EQ(nCount, static_cast<int>(std::size(g_sExpectedTable)));
    for (int i = 0; i < nCount; ++i) {
        const SExpectedError& sExpected = g_sExpectedTable[i];
        SCOPED_TRACE(sExpected.nCode);
        EXPECT_EQ(sExpected.nConstant, sExpected.nCode);
        EXPECT_EQ(pTable[i].nErrorCode, sExpected.nCode);
        // The stored record is NUL-padded to its full 256 bytes.
        const std::size_t nLength = std::strlen(sExpected.pszText);
        // The text is compared without its terminator; the loop below then requires zeros from
        // there to the end of the field. For a text of 6 bytes, bytes 6 to 255 must all be zero,
        // so leftovers behind the terminator are caught too.
        EXPECT_EQ(std::memcmp(pTable[i].szErrorText, sExpected.pszText, nLength), 0);
        for (std::size_t j = nLength; j < sizeof(pTable[i].szErrorText); ++j)
            ASSERT_EQ(pTable[i].szErrorText[j], '\0');

        std::string strText;
        // Asks for the same row through the manager, which proves that the table was loaded into
        // it. It also shows up a repeated code, since the manager keeps the first text and the
        // later row would then get the wrong one.
        EXPECT_TRUE(Lookup(sExpected.nCode, &strText));
        EXPECT_EQ(strText, sExpected.pszText);
    }
}

TEST_F(ResourceManagerTest, CodesWithoutARowAnswerUnknownError)
{
    for (const SCodeWithoutText& sCode : g_sCodesWithoutText) {
        SCOPED_TRACE(sCode.nCode);
        // Checks the constant's value first, so a renumbered constant is told apart from a code
        // that has gained a text.
        EXPECT_EQ(sCode.nConstant, sCode.nCode);
        std::string strText;
        EXPECT_FALSE(Lookup(sCode.nCode, &strText));
        // A miss returns false and still fills the buffer with a fallback text, so callers must
        // use the return value to tell the two outcomes apart.
        EXPECT_EQ(strText, "Unknown Error");
    }
    std::string strText;
    // A number that has no constant in either list is answered just like a named code without a
    // row.
    EXPECT_FALSE(Lookup(12345, &strText));
    EXPECT_EQ(strText, "Unknown Error");
}

TEST_F(ResourceManagerTest, NullDestinationReceivesNothingButAnswersTheSame)
{
    // Without a buffer the call works as a plain test for whether a code is known: the result is
    // the same as with one.
    EXPECT_TRUE(m_pManager->LoadErrorString(keErrSuccess, nullptr));
    EXPECT_FALSE(m_pManager->LoadErrorString(keErrFileRead, nullptr));
}

TEST_F(ResourceManagerTest, RegisteringKeepsTheFirstTextOfACode)
{
    // Three records, two collisions: the first meets a built-in code, the third meets the second
    // record of the same array. Only the text "first" ends up being added.
    const SQmErrorInfo sRecords[] = {MakeRecord(keErrSuccess, "replaced"), MakeRecord(-123, "first"),
                                     MakeRecord(-123, "second")};
    // Skipped duplicates do not count as a failure; the call returns true although two of the
    // three records were dropped.
    EXPECT_TRUE(m_pManager->RegisterErrorInfo(sRecords, 3));
    std::string strText;
    EXPECT_TRUE(Lookup(keErrSuccess, &strText));
    EXPECT_EQ(strText, "成功");
    EXPECT_TRUE(Lookup(-123, &strText));
    EXPECT_EQ(strText, "first");
}

TEST_F(ResourceManagerTest, RegisterTakesOnlyTheCountGivenAndRefusesEmptyInput)
{
    const SQmErrorInfo sRecords[] = {MakeRecord(-200, "taken"), MakeRecord(-201, "not taken")};
    // A null array and a count of zero are refused, while a negative count is accepted and adds
    // nothing. Callers cannot take true to mean that something was registered.
    EXPECT_FALSE(m_pManager->RegisterErrorInfo(nullptr, 1));
    EXPECT_FALSE(m_pManager->RegisterErrorInfo(sRecords, 0));
    EXPECT_TRUE(m_pManager->RegisterErrorInfo(sRecords, -1)); // adds nothing
    std::string strText;
    // Looked up before the valid call below, to prove that none of the three calls above stored
    // the first record.
    EXPECT_FALSE(Lookup(-200, &strText));
    EXPECT_TRUE(m_pManager->RegisterErrorInfo(sRecords, 1));
    EXPECT_TRUE(Lookup(-200, &strText));
    EXPECT_EQ(strText, "taken");
    // The array holds two records but the count was 1, so the second must stay unknown.
    EXPECT_FALSE(Lookup(-201, &strText));
}

TEST_F(ResourceManagerTest, UnterminatedTextIsCutAt255Bytes)
{
    SQmErrorInfo sRecord{};
    sRecord.nErrorCode = -300;
    // MakeRecord would leave a terminator, so the record is filled by hand: 256 letters and no
    // NUL. The manager must stop at the field's end and not run on into the memory behind it.
    std::memset(sRecord.szErrorText, 'a', sizeof(sRecord.szErrorText)); // no NUL at all
    EXPECT_TRUE(m_pManager->RegisterErrorInfo(&sRecord, 1));
    std::string strText;
    EXPECT_TRUE(Lookup(-300, &strText));
    // 255 letters and the terminator exactly fill the 256-byte buffer in Lookup. The letter
    // differs from Lookup's marker, so bytes that were not written would show up as a mismatch.
    EXPECT_EQ(strText, std::string(255, 'a'));
}

TEST_F(ResourceManagerTest, RegistriesAreIndependentAndLoadStringIsUnsupported)
{
    const SQmErrorInfo sRecord = MakeRecord(-400, "only here");
    ASSERT_TRUE(m_pManager->RegisterErrorInfo(&sRecord, 1));
    IQmResourceManager* pOther = nullptr;
    ASSERT_TRUE(QmCreateResourceManager(&pOther));
    char szText[256];
    // The code was registered with the fixture's manager alone, so a second one must not know it;
    // shared storage would make this lookup succeed.
    EXPECT_FALSE(pOther->LoadErrorString(-400, szText));
    // The second manager belongs to this test and is released here, since TearDown handles only
    // the fixture's own.
    QmSafeRelease(&pOther);

    std::string strText = "kept";
    EXPECT_FALSE(m_pManager->LoadString(1, strText));
    // The refused call must leave the caller's string as it was, not clear it.
    EXPECT_EQ(strText, "kept");
    // With no place to store the new manager the factory reports failure instead of writing
    // through the null pointer.
    EXPECT_FALSE(QmCreateResourceManager(nullptr));
}
