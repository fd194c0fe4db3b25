/*
 * Builds device descriptors and compensation packages byte by byte and checks what QmDeviceUtils
 * reads from or writes into them. The descriptor tests place 16-bit words at fixed offsets and
 * expect the getters to return them or the version texts made from them. For the packages, Package
 * assembles the expected bytes independently of the library, while Make calls the library's maker.
 * Comparing the two fixes the layout, and the parser is then given both good and damaged packages.
 * Sentinel values in the outputs show what a call did not write.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QmDeviceUtils.h"
#include "QmErrorCodes.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr char c_szGUID[] = "{5F586F16-3BA3-480D-B453-E04309840964}";

// A descriptor block with the given little-endian words.
struct Descriptor
{
    // The highest offset used below is 50, whose word ends exactly at byte 52.
    unsigned char aBytes[52] = {};
    Descriptor& Word(unsigned int nOffset, unsigned int nValue)
    {
        // The low byte comes first, and bits above the sixteenth are dropped. Returning the object
        // lets calls be chained.
        aBytes[nOffset] = static_cast<unsigned char>(nValue);
        aBytes[nOffset + 1] = static_cast<unsigned char>(nValue >> 8);
        return *this;
    }
};

TEST(DeviceDescriptor, ReadsTheWordsAtTheirOffsets)
{
    Descriptor sDesc;
    sDesc.Word(2, 1234).Word(36, 0xBEEF).Word(42, 1280).Word(44, 1024);
    // The last word, 0xFFFF, must read as 65535, not -1: the words are unsigned although the
    // rectangle's fields hold ints. The eight words fill offsets 20 to 35, right up to the word at
    // 36.
    const unsigned int anROI[8] = {10, 20, 30, 40, 50, 60, 70, 0xFFFF};
    for (unsigned int i = 0; i < 8; ++i)
        sDesc.Word(20 + 2 * i, anROI[i]);
    EXPECT_EQ(QmDeviceUtils::GetDeviceExpose(sDesc.aBytes), 1234u);
    EXPECT_EQ(QmDeviceUtils::GetDevLaserThreshold(sDesc.aBytes), 0xBEEFu);
    SQmVideoResolution sRes;
    QmDeviceUtils::GetResolution(sDesc.aBytes, sRes);
    EXPECT_EQ(sRes.nWidth, 1280u);
    EXPECT_EQ(sRes.nHeight, 1024u);
    SQmKPROIRect sFirst, sSecond;
    QmDeviceUtils::GetDevROIInfo(sDesc.aBytes, sFirst, sSecond);
    EXPECT_EQ(std::vector<int>({sFirst.nLeft, sFirst.nRight, sFirst.nTop, sFirst.nBottom}),
              std::vector<int>({10, 20, 30, 40}));
    EXPECT_EQ(std::vector<int>({sSecond.nLeft, sSecond.nRight, sSecond.nTop, sSecond.nBottom}),
              std::vector<int>({50, 60, 70, 0xFFFF}));

    // A missing block reads as nothing and leaves the outputs alone.
    EXPECT_EQ(QmDeviceUtils::GetDeviceExpose(nullptr), 0u);
    EXPECT_FALSE(QmDeviceUtils::IsLargeEye(nullptr));
    QmDeviceUtils::GetResolution(nullptr, sRes);
    EXPECT_EQ(sRes.nWidth, 1280u);
}

TEST(DeviceDescriptor, ModelWordEyeKindAndVersionTexts)
{
    struct Case
    {
        unsigned int nModel, nKind, nThird;
        unsigned int nVersion;
        int nType;
        bool bLarge;
        const char* szHardware;
        const char* szDescription;
    };
    // The hardware text starts with the low 12 bits of the model word, so 0x1123 gives 0x123 =
    // 291, followed by the other two words as they are. The description shows those two words with
    // their bytes swapped: 2 is 0x0002 and becomes 0x0200 = 512, and 7 becomes 0x0700 = 1792.
    const Case aCases[] = {
        {0x0123, 0, 0, 0x123, 2, true, "291.0.0", "0.0"},
        {0x1123, 1, 0, 0x123, 3, true, "291.1.0", "256.0"},
        {0x2123, 3, 0, 0x123, 0, true, "291.3.0", "768.0"},
        {0x1005, 2, 7, 5, 3, false, "5.2.7", "512.1792"},
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFF, 0, true, "4095.65535.65535", "65535.65535"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szHardware);
        Descriptor sDesc;
        sDesc.Word(48, c.nModel).Word(46, c.nKind).Word(50, c.nThird);
        EXPECT_EQ(QmDeviceUtils::GetDeviceVersion(sDesc.aBytes), c.nVersion);
        EXPECT_EQ(QmDeviceUtils::GetDeviceType(sDesc.aBytes), c.nType);
        EXPECT_EQ(QmDeviceUtils::IsLargeEye(sDesc.aBytes), c.bLarge);
        char szHardware[64];
        // With no zero byte left in the buffer, the comparison passes only if the callee ends the
        // text itself.
        std::memset(szHardware, 'x', sizeof(szHardware));
        QmDeviceUtils::GetHardwareVersion(sDesc.aBytes, szHardware);
        EXPECT_STREQ(szHardware, c.szHardware);
        // The longest text, "65535.65535", has 11 characters and fills these 12 bytes together
        // with its terminator.
        unsigned char aDescription[12];
        QmDeviceUtils::GetDescription(sDesc.aBytes, aDescription);
        EXPECT_STREQ(reinterpret_cast<char*>(aDescription), c.szDescription);
    }
}

// The package as its layout describes it: GUID, body length, version 1,
// count, the arrays, GUID.
Bytes Package(uint32_t nCount, const std::vector<float>& vFloats, uint32_t nBodyLength, unsigned char byVersion = 1)
{
    // 38 characters leave out the terminating zero. The body length counts the version byte, the
    // four count bytes and the arrays, but not the GUIDs or itself; it is a parameter so that
    // tests can pass one that does not match.
    Bytes v(c_szGUID, c_szGUID + 38);
    auto put32 = [&](uint32_t n) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<unsigned char>(n >> (8 * i)));
    };
    put32(nBodyLength);
    v.push_back(byVersion);
    put32(nCount);
    for (float f : vFloats) {
        uint32_t nBits;
        std::memcpy(&nBits, &f, 4);
        put32(nBits);
    }
    v.insert(v.end(), c_szGUID, c_szGUID + 38);
    return v;
}

// Calls the maker twice, as its callers can: a null buffer only reports the length, the second
// call fills a buffer of that size. Four extra bytes of 0xAB behind it reveal an overrun. The
// checks are EXPECT and not ASSERT because gtest's fatal assertions need a function that returns
// void.
Bytes Make(float* pFirst, float* pSecond, unsigned int nCount)
{
    unsigned int nLength = 0;
    QmDeviceUtils::MakeCompensateData(pFirst, pSecond, nCount, nullptr, &nLength);
    Bytes v(nLength + 4, 0xAB);
    unsigned int nAgain = 0;
    QmDeviceUtils::MakeCompensateData(pFirst, pSecond, nCount, v.data(), &nAgain);
    EXPECT_EQ(nAgain, nLength);
    // Nothing beyond the reported length is written.
    EXPECT_EQ(Bytes(v.end() - 4, v.end()), Bytes(4, 0xAB));
    v.resize(nLength);
    return v;
}

TEST(CompensatePackage, MakerWritesTheLayoutForEachArrayCombination)
{
    float afFirst[3] = {1.5f, -2.0f, 3.25f};
    float afSecond[3] = {10.0f, 20.0f, 30.0f};
    EXPECT_EQ(Make(afFirst, afSecond, 0), Package(0, {}, 5));
    // Without arrays the count of 3 is still stored, though the body has only its 5 bytes of head.
    EXPECT_EQ(Make(nullptr, nullptr, 3), Package(3, {}, 5));
    EXPECT_EQ(Make(afFirst, afSecond, 3), Package(3, {1.5f, -2.0f, 3.25f, 10.0f, 20.0f, 30.0f}, 29));
    EXPECT_EQ(Make(afFirst, nullptr, 3), Package(3, {1.5f, -2.0f, 3.25f}, 17));
    // The second array keeps its place behind n zeros.
    EXPECT_EQ(Make(nullptr, afSecond, 3), Package(3, {0, 0, 0, 10.0f, 20.0f, 30.0f}, 29));
    EXPECT_EQ(Make(afFirst, afSecond, 3).size(), 109u);
}

TEST(CompensatePackage, LargestCountRoundTripsAndALargerOneDoesNotParse)
{
    std::vector<float> vFirst(246), vSecond(246);
    for (size_t i = 0; i < vFirst.size(); ++i) {
        vFirst[i] = static_cast<float>(i) * 0.5f;
        vSecond[i] = -static_cast<float>(i);
    }
    // Only 245 of the 246 values are used here; the comparisons below therefore leave out the last
    // one.
    Bytes vFull = Make(vFirst.data(), vSecond.data(), 245);
    ASSERT_EQ(vFull.size(), 85u + 8 * 245);
    std::vector<float> vReadFirst(245), vReadSecond(245);
    unsigned int nCount = 0;
    ASSERT_EQ(QmDeviceUtils::ParseCompensateData(vFull.data(), static_cast<unsigned int>(vFull.size()),
                                                 vReadFirst.data(), vReadSecond.data(), &nCount),
              keErrSuccess);
    EXPECT_EQ(nCount, 245u);
    EXPECT_EQ(vReadFirst, std::vector<float>(vFirst.begin(), vFirst.end() - 1));
    EXPECT_EQ(vReadSecond, std::vector<float>(vSecond.begin(), vSecond.end() - 1));

    // 246 values per array would need 85 + 8 * 246 = 2053 bytes. The maker stays within 2048, and
    // the parser must refuse the result without writing past the 245 floats of its outputs.
    Bytes vTooLong = Make(vFirst.data(), vSecond.data(), 246);
    EXPECT_LE(vTooLong.size(), 2048u);
    EXPECT_EQ(QmDeviceUtils::ParseCompensateData(vTooLong.data(), static_cast<unsigned int>(vTooLong.size()),
                                                 vReadFirst.data(), vReadSecond.data(), &nCount),
              keErrUnknown);
}

TEST(CompensatePackage, ParserFillsTheArraysTheBodyHolds)
{
    struct Case
    {
        const char* szName;
        Bytes vPackage;
        unsigned int nCount;
        std::vector<float> vFirst, vSecond; // expected contents after the parse
    };
    const std::vector<float> vUntouched(3, -7.0f);
    // The parser picks the form by comparing the body length with the count: for 3 values 5 means
    // no arrays, 5 + 12 = 17 the first one and 5 + 24 = 29 both. An array that is not in the body
    // keeps its -7.
    const Case aCases[] = {
        {"empty", Package(0, {}, 5), 0, vUntouched, vUntouched},
        {"no arrays", Package(3, {}, 5), 3, vUntouched, vUntouched},
        {"first only", Package(3, {1, 2, 3}, 17), 3, {1, 2, 3}, vUntouched},
        {"both", Package(3, {1, 2, 3, 4, 5, 6}, 29), 3, {1, 2, 3}, {4, 5, 6}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        std::vector<float> vFirst = vUntouched, vSecond = vUntouched;
        unsigned int nCount = 99;
        Bytes v = c.vPackage;
        EXPECT_EQ(QmDeviceUtils::ParseCompensateData(v.data(), static_cast<unsigned int>(v.size()), vFirst.data(),
                                                     vSecond.data(), &nCount),
                  keErrSuccess);
        EXPECT_EQ(nCount, c.nCount);
        EXPECT_EQ(vFirst, c.vFirst);
        EXPECT_EQ(vSecond, c.vSecond);
    }
    // Null outputs are skipped.
    Bytes v = Package(3, {1, 2, 3, 4, 5, 6}, 29);
    EXPECT_EQ(
        QmDeviceUtils::ParseCompensateData(v.data(), static_cast<unsigned int>(v.size()), nullptr, nullptr, nullptr),
        keErrSuccess);
}

TEST(CompensatePackage, ParserRefusesBadPackagesAndWritesNothing)
{
    const Bytes vGood = Package(3, {1, 2, 3, 4, 5, 6}, 29);
    auto altered = [&](size_t nOffset, unsigned char byValue) {
        Bytes v = vGood;
        v[nOffset] = byValue;
        return v;
    };
    struct Case
    {
        const char* szName;
        Bytes vPackage;
    };
    // Some of these aim at integer limits. The count 0xFFFFFFFF is -1 as a signed number and would
    // pass a plain "at most 245" test. Adding the 38 bytes of a GUID to the length 0xFFFFFFF0 in
    // 32 bits wraps to 22, which would look as if it fitted. The body of 21 holds four floats,
    // neither 3 nor 6. The cut at 40 ends inside the length field.
    const Case aCases[] = {
        {"leading GUID", altered(0, '[')},
        {"trailing GUID last byte", altered(vGood.size() - 1, ')')},
        {"version 2", Package(3, {1, 2, 3, 4, 5, 6}, 29, 2)},
        {"version 0", Package(3, {1, 2, 3, 4, 5, 6}, 29, 0)},
        {"count 246", Package(246, {}, 5)},
        {"negative count", Package(0xFFFFFFFF, {}, 5)},
        {"body of neither form", Package(3, {1, 2, 3, 4}, 21)},
        {"body shorter than its head", Package(0, {}, 4)},
        {"body past the data", Package(3, {1, 2, 3, 4, 5, 6}, 0xFFFFFFF0)},
        // One byte short: the trailing GUID is read short and must not be
        // compared against what the leading one left in the read buffer.
        {"trailing GUID cut", Bytes(vGood.begin(), vGood.end() - 1)},
        {"cut after the GUID", Bytes(vGood.begin(), vGood.begin() + 40)},
        {"GUID only", Bytes(vGood.begin(), vGood.begin() + 38)},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        std::vector<float> vFirst(3, -7.0f), vSecond(3, -7.0f);
        unsigned int nCount = 99;
        Bytes v = c.vPackage;
        EXPECT_EQ(QmDeviceUtils::ParseCompensateData(v.data(), static_cast<unsigned int>(v.size()), vFirst.data(),
                                                     vSecond.data(), &nCount),
                  keErrUnknown);
        // The trailing GUID lies behind the arrays, so the outputs may be written only once it has
        // been checked too.
        EXPECT_EQ(nCount, 99u);
        EXPECT_EQ(vFirst, std::vector<float>(3, -7.0f));
        EXPECT_EQ(vSecond, std::vector<float>(3, -7.0f));
    }
    unsigned int nCount = 99;
    Bytes v = vGood;
    EXPECT_EQ(QmDeviceUtils::ParseCompensateData(nullptr, 100, nullptr, nullptr, &nCount), keErrUnknown);
    EXPECT_EQ(QmDeviceUtils::ParseCompensateData(v.data(), 0, nullptr, nullptr, &nCount), keErrUnknown);
    EXPECT_EQ(nCount, 99u);
}

} // namespace
