#include <cmath>
#include <limits>

#include "DepthTileTestKit.h"
#include "QmErrorCodes.h"

namespace {

// The answers do not matter: the overrides make the interface a concrete class, so that an object
// can be attached and its reference count watched.
class FakeDevice : public IQmDevice
{
public:
    int GetDeviceType() override { return 0; }
    SQmDeviceInfo* GetDeviceInfo() override { return nullptr; }
    int Placeholder1() override { return 0; }
    int Placeholder2() override { return 0; }
    int Placeholder3() override { return 0; }
    int Placeholder4() override { return 0; }
    int Placeholder5() override { return 0; }
    int Placeholder6() override { return 0; }
    int Placeholder7() override { return 0; }
    int QueryResolution(SQmVideoResolution&) override { return 0; }
};

class FakeDetectTool : public IQmDetectLaser
{
};

// The count an object holds now, without changing it.
unsigned int RefCount(IQmUnknown* pObject)
{
    // Relies on Release returning the references that remain. The caller must already hold one, or
    // the pair would bring the count back to zero.
    pObject->AddRef();
    return pObject->Release();
}

constexpr float c_fNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float c_fInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(DepthTileFactory, RefusesANullPoolAndHoldsAGivenOne)
{
    // The odd start value shows that a refused call still writes null to the out pointer.
    IQmPointCloudDepthAftertProcess* pGen = reinterpret_cast<IQmPointCloudDepthAftertProcess*>(0x1);
    EXPECT_FALSE(QmCreatePointCloudDepthAP(nullptr, &pGen));
    EXPECT_EQ(pGen, nullptr);
    EXPECT_FALSE(QmCreatePointCloudDepthAP(nullptr, nullptr));

    auto* pPool = new PatternMemPool();
    ASSERT_TRUE(QmCreatePointCloudDepthAP(pPool, &pGen));
    ASSERT_NE(pGen, nullptr);
    // One reference belongs to this test and one to the generator, which gives its own back when
    // it is released.
    EXPECT_EQ(RefCount(pPool), 2u);
    EXPECT_EQ(pGen->GetCB(), nullptr);
    EXPECT_EQ(pGen->IsEnableBaseLineMode(), 0);
    // Without a base line the scale is 1.
    EXPECT_EQ(pGen->QueryAutoYScale(), 1.0);
    QmSafeRelease(&pGen);
    EXPECT_EQ(RefCount(pPool), 1u);
    QmSafeRelease(&pPool);
}

TEST_F(DepthTileTest, DeviceAndDetectToolAreHeldWithOneReferenceEach)
{
    auto* pDevice = new FakeDevice();
    auto* pTool = new FakeDetectTool();
    // Preset to non-null so that the failing queries can be seen to clear both pointers.
    IQmDevice* pOutDevice = reinterpret_cast<IQmDevice*>(0x1);
    IQmDetectLaser* pOutTool = reinterpret_cast<IQmDetectLaser*>(0x1);
    EXPECT_EQ(m_pGen->QueryDevice(&pOutDevice), keErrNoBindDevice);
    EXPECT_EQ(pOutDevice, nullptr);
    EXPECT_EQ(m_pGen->QueryDetectTool(&pOutTool), keErrNoBindDevice);
    EXPECT_EQ(pOutTool, nullptr);

    EXPECT_EQ(m_pGen->AttachDevice(pDevice), 0);
    EXPECT_EQ(m_pGen->AttachDevice(pDevice), 0); // attaching the held device again keeps it alive
    EXPECT_EQ(m_pGen->AttachDetectTool(pTool), 0);
    // Attached twice, the device still counts once for the generator; the other reference is the
    // test's.
    EXPECT_EQ(RefCount(pDevice), 2u);
    EXPECT_EQ(RefCount(pTool), 2u);
    ASSERT_EQ(m_pGen->QueryDevice(&pOutDevice), 0);
    EXPECT_EQ(pOutDevice, pDevice);
    // A query hands out a reference of its own, which the caller has to release.
    EXPECT_EQ(RefCount(pDevice), 3u);
    QmSafeRelease(&pOutDevice);
    ASSERT_EQ(m_pGen->QueryDetectTool(&pOutTool), 0);
    EXPECT_EQ(pOutTool, pTool);
    QmSafeRelease(&pOutTool);

    // Null empties the slot and still answers the failure.
    EXPECT_EQ(m_pGen->AttachDevice(nullptr), keErrInvalidParam);
    EXPECT_EQ(RefCount(pDevice), 1u);
    EXPECT_EQ(m_pGen->QueryDevice(&pOutDevice), keErrNoBindDevice);
    EXPECT_EQ(pOutDevice, nullptr);
    // A null out pointer gets a different code from an empty slot.
    EXPECT_EQ(m_pGen->QueryDevice(nullptr), keErrInvalidParam);

    EXPECT_EQ(m_pGen->AttachDevice(pDevice), 0);
    // Detaching the device lets go of the detect tool as well: both counts drop to 1 and the tool
    // query fails.
    m_pGen->DetachDevice();
    EXPECT_EQ(RefCount(pDevice), 1u);
    EXPECT_EQ(RefCount(pTool), 1u);
    EXPECT_EQ(m_pGen->QueryDetectTool(&pOutTool), keErrNoBindDevice);

    // The destructor gives back what is still held.
    EXPECT_EQ(m_pGen->AttachDevice(pDevice), 0);
    EXPECT_EQ(m_pGen->AttachDetectTool(pTool), 0);
    QmSafeRelease(&m_pGen);
    EXPECT_EQ(RefCount(pDevice), 1u);
    EXPECT_EQ(RefCount(pTool), 1u);
    // The test's own references go last, because the counts above can be read only while the
    // objects live.
    QmSafeRelease(&pDevice);
    QmSafeRelease(&pTool);
}

TEST_F(DepthTileTest, RefusedParameterRecordsLeaveTheStoredOne)
{
    const SQmDepthMapImgCtlPara sGood = Para(8, 0.5f, 1.0f, 4.0f, 2);
    ASSERT_EQ(m_pGen->SetDepthCtrlParam(sGood), 0);

    struct SCase
    {
        const char* pszName;
        int nMode;
        int nBitDepth;
        float fXYStep;
    } const c_aCases[] = {
        {"bit depth 0", 1, 0, 0.5f},     {"bit depth 0, mode 2", 2, 0, 0.5f}, {"NaN step", 1, 8, c_fNaN},
        {"infinite step", 0, 8, c_fInf}, {"tiny step", 1, 8, 9e-7f},          {"negative tiny step", 3, 8, -9e-7f},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        SQmDepthMapImgCtlPara sBad = Para(sCase.nBitDepth, sCase.fXYStep, 7.0f, 9.0f, 5);
        sBad.nMode = sCase.nMode;
        EXPECT_EQ(m_pGen->SetDepthCtrlParam(sBad), 0);
        SQmDepthMapImgCtlPara sStored;
        m_pGen->GetDepthCtrlParam(sStored);
        EXPECT_EQ(sStored.nBorder, 2u);
        EXPECT_EQ(sStored.fXYStep, 0.5f);
        EXPECT_EQ(sStored.fZMax, 4.0f);
    }
}

TEST_F(DepthTileTest, ModeTwoStoresABadStepThatNoRunCanUse)
{
    SetFlatBaseLine(4, 1.0f, 10.0);
    SQmDepthMapImgCtlPara sPara = Para(8, 0.0f, 0.0f, 10.0f);
    sPara.nMode = keDepthZMode_FixedTop;
    EXPECT_EQ(m_pGen->SetDepthCtrlParam(sPara), 0);
    SQmDepthMapImgCtlPara sStored;
    m_pGen->GetDepthCtrlParam(sStored);
    EXPECT_EQ(sStored.nMode, keDepthZMode_FixedTop);
    EXPECT_EQ(sStored.fXYStep, 0.0f);
    EXPECT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), keErrInvalidParam);
    EXPECT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), keErrInvalidParam);
}

TEST_F(DepthTileTest, BeginTestsInOrderAndRefusesRunsThatCouldNeverYieldATile)
{
    // nProc and nType are raw numbers, cast below, so that values outside the enumerations can be
    // tried. Where a case breaks several rules, the expected code tells which test came first:
    // base line, then process type, then the pair of process and data type, then the parameters.
    struct SCase
    {
        const char* pszName;
        bool bBaseLine;
        int nMode;
        // 12 bits fail for depth but pass for grey, whose tiles have one byte per pixel whatever
        // the setting.
        int nBitDepth;
        // In mode 0 at 8 bits the span is 255 steps rounded to a whole unit: 0.01 gives 2.55 and
        // so 3, 0.001 gives 0.255 and so 0.
        float fZStep;
        float fZMin;
        float fZMax;
        int nProc;
        int nType;
        int nExpected;
    } const c_aCases[] = {
        {"no base line comes first", false, 1, 8, 0.01f, 0, 3, -1, 0, keErrNoBaseLine},
        {"no process type", true, 1, 8, 0.01f, 0, 3, -1, 0, keErrInvalidParam},
        {"no process type before bad pair", true, 1, 8, 0.01f, 0, 3, -1, 9, keErrInvalidParam},
        {"grey over plain points", true, 1, 8, 0.01f, 0, 3, 1, 2, keErrDeviceNotSupport},
        {"grey over position records", true, 1, 8, 0.01f, 0, 3, 1, 0, keErrDeviceNotSupport},
        {"intensity over grey points", true, 1, 8, 0.01f, 0, 3, 2, 4, keErrDeviceNotSupport},
        {"unknown process type", true, 1, 8, 0.01f, 0, 3, 3, 1, keErrDeviceNotSupport},
        {"unknown data type", true, 1, 8, 0.01f, 0, 3, 0, 7, keErrDeviceNotSupport},
        {"negative data type", true, 1, 8, 0.01f, 0, 3, 0, -1, keErrDeviceNotSupport},
        {"bad pair before bad parameters", true, 1, 0, 0.01f, 0, 3, 1, 1, keErrDeviceNotSupport},
        {"no parameters", true, 1, 0, 0.01f, 0, 3, 0, 1, keErrInvalidParam},
        {"depth at 12 bits", true, 1, 12, 0.01f, 0, 3, 0, 1, keErrInvalidParam},
        {"intensity at 4 bits", true, 1, 4, 0.01f, 0, 3, 2, 5, keErrInvalidParam},
        {"grey at 12 bits", true, 1, 12, 0.01f, 0, 3, 1, 4, 0},
        {"depth with an empty z span", true, 0, 8, 0.001f, 0, 3, 0, 1, keErrInvalidParam},
        {"grey with an empty z span", true, 0, 8, 0.001f, 0, 3, 1, 3, 0},
        {"intensity with an empty z span", true, 0, 16, 0.0f, 0, 3, 2, 5, 0},
        {"depth with an infinite z span", true, 1, 8, 0.01f, 0, c_fInf, 0, 1, keErrInvalidParam},
        {"depth with a NaN z span", true, 1, 8, 0.01f, c_fNaN, 3, 0, 1, keErrInvalidParam},
        {"depth at 16 bits", true, 1, 16, 0.01f, 0, 3, 0, 6, 0},
        {"intensity at 8 bits", true, 1, 8, 0.01f, 0, 3, 2, 5, 0},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        // A new generator per case keeps the base line and record of an earlier case out of the
        // result.
        IQmPointCloudDepthAftertProcess* pGen = nullptr;
        ASSERT_TRUE(QmCreatePointCloudDepthAP(m_pPool, &pGen));
        if (sCase.bBaseLine) {
            // Two points 4 apart in y give four rows at step 1.
            SQmKP3DPosition aBase[] = {{0, {0.0, 0.0, 3.0}}, {1, {0.0, 4.0, 3.0}}};
            ASSERT_EQ(pGen->SetBaseLine(aBase, 2), 0);
        }
        SQmDepthMapImgCtlPara sPara = Para(sCase.nBitDepth, 1.0f, sCase.fZMin, sCase.fZMax);
        sPara.nMode = sCase.nMode;
        sPara.fZStep = sCase.fZStep;
        // With bit depth 0 the record is refused, so this generator reaches Begin with none
        // stored.
        pGen->SetDepthCtrlParam(sPara);
        EXPECT_EQ(pGen->BeginCloudPointProc(static_cast<EQmPointAfterProcType>(sCase.nProc),
                                            static_cast<EQmResultDataType>(sCase.nType), keObjRunDirect_Plus),
                  sCase.nExpected);
        QmSafeRelease(&pGen);
    }
}

TEST_F(DepthTileTest, AFailedBeginClosesTheOpenRun)
{
    Configure(4, 1.0f, 8, 0.0f, 3.0f);
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), 0);
    // This pixel waits in an open tile when the next Begin fails; it is discarded, not delivered.
    Line<SQmKP3DPointF>({PtF(0.0f, 0.5f, 2.0f)});
    EXPECT_EQ(Begin(kePointAfterProcType_None, keResultDataType_3DPointF), keErrInvalidParam);
    // No run is open any more, so neither this line nor the end call has an effect.
    Line<SQmKP3DPointF>({PtF(0.0f, 1.5f, 2.0f)});
    m_pGen->EndCloudPointProc();
    EXPECT_TRUE(Tiles().empty());
}

TEST_F(DepthTileTest, ImageHeightAndWidthFollowTheBaseLineAndTheSettings)
{
    EXPECT_EQ(m_pGen->SetImageWidth(0), keErrInvalidParam);
    std::vector<SQmKP3DPosition> vBase = {{0, {0.0, 0.0, 1.0}}, {1, {0.0, 10.3, 1.0}}};
    // A null pointer and a count of 0 are refused separately, each with the other argument valid.
    EXPECT_EQ(m_pGen->SetBaseLine(nullptr, 2), keErrInvalidParam);
    EXPECT_EQ(m_pGen->SetBaseLine(vBase.data(), 0), keErrInvalidParam);
    ASSERT_EQ(m_pGen->SetBaseLine(vBase.data(), 2), 0);
    ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(8, 1.0f, 0.0f, 2.0f, 3)), 0);
    EXPECT_EQ(m_pGen->GetImageHeight(), 10 + 2 * 3); // 10.3 steps round down to 10 rows

    // A refused width keeps the old one: a one-point line gives a tile that wide.
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), 0);
    // The extent of one point is 0, so the tile takes the smallest width; its height of 16
    // includes the border rows.
    Line<SQmKP3DPointF>({PtF(5.0f, 0.5f, 1.0f)});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(Tiles()[0].sImage.nWidth, 10u);
    EXPECT_EQ(Tiles()[0].sImage.nHeight, 16u);

    // The new smallest width counts for the run begun after it.
    EXPECT_EQ(m_pGen->SetImageWidth(7), 0);
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), 0);
    Line<SQmKP3DPointF>({PtF(5.0f, 0.5f, 1.0f)});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 2u);
    EXPECT_EQ(Tiles()[1].sImage.nWidth, 7u);
}

TEST_F(DepthTileTest, AutoYScaleIsTheBaseLineExtentPerPoint)
{
    std::vector<SQmKP3DPosition> vBase;
    // y runs down from 4 to 0, so the extent has to be taken without its sign. It is divided by
    // the 5 points, not by the 4 intervals: 4 / 5 = 0.8.
    for (int i = 0; i < 5; ++i)
        vBase.push_back(SQmKP3DPosition{i, {0.0, 4.0 - i, 1.0}});
    ASSERT_EQ(m_pGen->SetBaseLine(vBase.data(), 5), 0);
    EXPECT_DOUBLE_EQ(m_pGen->QueryAutoYScale(), 0.8);
}

TEST_F(DepthTileTest, DepthLevelsCountDownFromTheTopOfTheZRangeAndSaturate)
{
    // Each mode gives z max 10 and span 3 at 8 bits: modes 0 and 2 with a z
    // step of 0.01, whose 255 levels span 2.55, rounded to 3 units below the
    // base line's largest z (mode 0) or fZMax (mode 2).
    struct SCase
    {
        const char* pszName;
        int nMode;
        float fZMin;
        float fZMax;
    } const c_aCases[] = {
        {"below the base line's top", keDepthZMode_BaseLineTop, -50.0f, 50.0f},
        {"fixed", keDepthZMode_Fixed, 7.0f, 10.0f},
        {"below the fixed top", keDepthZMode_FixedTop, -50.0f, 10.0f},
    };
    SetFlatBaseLine(4, 1.0f, 10.0);
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        m_sCallBack.m_vTiles.clear();
        SQmDepthMapImgCtlPara sPara = Para(8, 1.0f, sCase.fZMin, sCase.fZMax);
        sPara.nMode = sCase.nMode;
        ASSERT_EQ(m_pGen->SetDepthCtrlParam(sPara), 0);
        // A depth run ignores the points' colour.
        ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_PointXYZRGBA), 0);
        Line<SQmKPPointXYZRGBA>({{0.5f, 0.5f, 8.5f, 0xFFFFFFFFu},
                                 {0.5f, 1.5f, 10.0f, 0xFFFFFFFFu},
                                 {0.5f, 2.5f, 11.0f, 0xFFFFFFFFu},
                                 {0.5f, 3.5f, 6.0f, 0xFFFFFFFFu}});
        m_pGen->EndCloudPointProc();
        ASSERT_EQ(Tiles().size(), 1u);
        EXPECT_EQ(Tiles()[0].Pixel(0, 0), 128u); // 127.5 rounds up
        EXPECT_EQ(Tiles()[0].Pixel(0, 1), 0u);
        EXPECT_EQ(Tiles()[0].Pixel(0, 2), 0u);
        EXPECT_EQ(Tiles()[0].Pixel(0, 3), 255u);
    }
}

TEST_F(DepthTileTest, ReferenceDepthsFillEmptyRowsButNeverCloseARunAtTheLastRow)
{
    // A reference depth of 0 counts as an empty row. A closed run of empty rows is filled in steps
    // of (next - previous) / missing: from 5 to 8 over two rows that is 1.5, giving 6.5 and 8.
    struct SCase
    {
        const char* pszName;
        std::vector<double> vZ; // base-line z at y 0, 1, 2, ...; the last y only sets the extent
        std::vector<unsigned int> vExpected;
    } const c_aCases[] = {
        // Rows 5, 0, 0, 8: row 3 is never examined, rows 1 and 2 stay 0.
        {"four rows", {5, 0, 0, 8, 1}, {16384, 0, 0, 26214}},
        // Rows 5, 0, 0, 8, 9: rows 1 and 2 become 6.5 and 8.
        {"five rows", {5, 0, 0, 8, 9, 1}, {16384, 21299, 26214, 26214, 29491}},
        // A run that begins at row 0 stays zero.
        {"leading run", {0, 0, 4, 4, 1}, {0, 0, 13107, 13107}},
    };
    for (const SCase& sCase : c_aCases) {
        SCOPED_TRACE(sCase.pszName);
        m_sCallBack.m_vTiles.clear();
        std::vector<SQmKP3DPosition> vBase;
        for (size_t i = 0; i < sCase.vZ.size(); ++i)
            vBase.push_back(SQmKP3DPosition{0, {0.0, static_cast<double>(i), sCase.vZ[i]}});
        ASSERT_EQ(m_pGen->SetBaseLine(vBase.data(), static_cast<unsigned int>(vBase.size())), 0);
        // The span is 20 and the points lie at z 0, so a pixel is its row's reference / 20 *
        // 65535: 5 gives 16383.75, stored as 16384.
        ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(16, 1.0f, -10.0f, 10.0f)), 0);
        // The mode value is kept as given, and 7 switches base-line mode on just as 1 does.
        m_pGen->EnableBaseLineMode(7);
        EXPECT_EQ(m_pGen->IsEnableBaseLineMode(), 7);
        ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), 0);
        std::vector<SQmKP3DPointF> vLine;
        // One point in each row at the same x, so pixel column 0 shows the whole table of
        // reference depths.
        for (size_t r = 0; r < sCase.vExpected.size(); ++r)
            vLine.push_back(PtF(0.0f, r + 0.5f, 0.0f));
        Line(vLine);
        m_pGen->EndCloudPointProc();
        ASSERT_EQ(Tiles().size(), 1u);
        for (size_t r = 0; r < sCase.vExpected.size(); ++r)
            EXPECT_EQ(Tiles()[0].Pixel(0, static_cast<int>(r)), sCase.vExpected[r]) << "row " << r;
    }
}

TEST_F(DepthTileTest, BaseLinePointsBeyondTheRowsLeaveTheReferenceDepthsAlone)
{
    // Rows 0 to 9 at z 5; y 10.3 rounds to 10 rows, so the point there has
    // index 10, one past the table; a point without a y has no index at all.
    std::vector<SQmKP3DPosition> vBase;
    for (int i = 0; i < 10; ++i)
        vBase.push_back(SQmKP3DPosition{i, {0.0, static_cast<double>(i), 5.0}});
    vBase.push_back(SQmKP3DPosition{10, {0.0, 10.3, 9.0}});
    vBase.push_back(SQmKP3DPosition{11, {0.0, std::numeric_limits<double>::quiet_NaN(), 7.0}});
    ASSERT_EQ(m_pGen->SetBaseLine(vBase.data(), static_cast<unsigned int>(vBase.size())), 0);
    ASSERT_EQ(m_pGen->SetDepthCtrlParam(Para(16, 1.0f, -10.0f, 10.0f)), 0);
    // The point without a y does not spoil the extent either: the height is still 10.
    ASSERT_EQ(m_pGen->GetImageHeight(), 10);
    m_pGen->EnableBaseLineMode(1);
    ASSERT_EQ(Begin(kePointAfterProcType_Depth, keResultDataType_3DPointF), 0);
    std::vector<SQmKP3DPointF> vLine;
    for (int r = 0; r < 10; ++r)
        vLine.push_back(PtF(0.0f, r + 0.5f, 4.0f));
    // Had the z 9 at y 10.3 reached a row, that row would read (9 - 4) / 20 * 65535, stored as
    // 16384; the z 7 would give 9830.
    Line(vLine);
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    // Every row keeps reference 5: (5 - 4) / 20 * 65535 = 3276.75.
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(Tiles()[0].Pixel(0, r), 3277u) << "row " << r;
}

TEST_F(DepthTileTest, AWidthBeyondIntSetsNoSmallestWidth)
{
    // Stored as a negative count, it never raises the first line's width.
    Configure(4, 1.0f, 8, 0.0f, 255.0f);
    // As an int this is -1, and the call still succeeds.
    ASSERT_EQ(m_pGen->SetImageWidth(0xFFFFFFFFu), 0);
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    // x from 0.5 to 3.5 is three steps, doubled to 6; a smallest width of 10 would have raised
    // that.
    Line<SQmKPPointXYZGray>({{0.5f, 0.5f, 1.0f, 10}, {3.5f, 0.5f, 1.0f, 20}});
    m_pGen->EndCloudPointProc();
    ASSERT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(Tiles()[0].sImage.nWidth, 6u);

    // A first line of one point is then no tile wide: every such line is dropped.
    ASSERT_EQ(m_pGen->SetImageWidth(0x80000000u), 0);
    // Taken before the run, so that the last check can show that the dropped lines asked the pool
    // for nothing.
    const size_t nQueries = m_pPool->QueryCount();
    ASSERT_EQ(Begin(kePointAfterProcType_Gray, keResultDataType_PointXYZGray), 0);
    Line<SQmKPPointXYZGray>({{0.5f, 0.5f, 1.0f, 10}});
    // With the first line dropped, this one tries to lay out the pair afresh and fails the same
    // way: its extent of 0, doubled, is still 0.
    Line<SQmKPPointXYZGray>({{1.5f, 0.5f, 1.0f, 10}});
    m_pGen->EndCloudPointProc();
    EXPECT_EQ(Tiles().size(), 1u);
    EXPECT_EQ(m_pPool->QueryCount(), nQueries);
}
