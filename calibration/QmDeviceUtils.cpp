#include "QmDeviceUtils.h"

#include <cstdint>
#include <cstring>

#include "QmErrorCodes.h"
#include "QmText.h"
#include "files/CQmMemFile.h"

namespace {

// Descriptor word offsets.
constexpr unsigned int c_nExposeWord = 2;
constexpr unsigned int c_nFirstROIWord = 20;
constexpr unsigned int c_nSecondROIWord = 28;
constexpr unsigned int c_nLaserThresholdWord = 36;
constexpr unsigned int c_nWidthWord = 42;
constexpr unsigned int c_nHeightWord = 44;
constexpr unsigned int c_nEyeKindWord = 46;
constexpr unsigned int c_nModelWord = 48;
constexpr unsigned int c_nThirdVersionWord = 50;

constexpr unsigned int c_nSmallEyeKind = 2;
constexpr unsigned int c_nVersionMask = 0x0FFF;
constexpr unsigned int c_nTypeShift = 12;
constexpr unsigned int c_nHardwareVersionCapacity = 64;
constexpr unsigned int c_nDescriptionCapacity = 12;

// The compensation package.
const char s_szCompensateGUID[] = "{5F586F16-3BA3-480D-B453-E04309840964}";
constexpr unsigned int c_nGUIDSize = sizeof(s_szCompensateGUID) - 1;
const unsigned char s_byCompensateDataVersion = 1;
constexpr unsigned int c_nPackageCapacity = 2048;
constexpr unsigned int c_nBodyStart = c_nGUIDSize + sizeof(uint32_t);
// The version byte and the count come first in the body.
constexpr unsigned int c_nBodyHeadSize = 1 + sizeof(uint32_t);
constexpr int c_nMaxCompensateCount = 245;
static_assert(uint64_t{2} * c_nGUIDSize + sizeof(uint32_t) + c_nBodyHeadSize + uint64_t{8} * c_nMaxCompensateCount <=
              c_nPackageCapacity);

unsigned int _Word(const unsigned char* pDesc, unsigned int nOffset)
{
    return pDesc[nOffset] | static_cast<unsigned int>(pDesc[nOffset + 1]) << 8;
}

unsigned int _WordBigEndian(const unsigned char* pDesc, unsigned int nOffset)
{
    return static_cast<unsigned int>(pDesc[nOffset]) << 8 | pDesc[nOffset + 1];
}

void _ReadROI(const unsigned char* pDesc, unsigned int nOffset, SQmKPROIRect& sROI)
{
    sROI.nLeft = static_cast<int>(_Word(pDesc, nOffset));
    sROI.nRight = static_cast<int>(_Word(pDesc, nOffset + 2));
    sROI.nTop = static_cast<int>(_Word(pDesc, nOffset + 4));
    sROI.nBottom = static_cast<int>(_Word(pDesc, nOffset + 6));
}

// Reads exactly nSize bytes; a short read is a failure, never a partial value.
bool _ReadExact(CQmMemFile& file, void* pDestination, unsigned int nSize)
{
    unsigned int nRead = nSize;
    file.Read(static_cast<unsigned char*>(pDestination), nRead);
    return nRead == nSize;
}

bool _ReadGUID(CQmMemFile& file)
{
    char szGUID[c_nGUIDSize];
    return _ReadExact(file, szGUID, c_nGUIDSize) && std::memcmp(szGUID, s_szCompensateGUID, c_nGUIDSize) == 0;
}

// Stores nCount floats when the array is given; a null array beside a
// present one stores zeros so that the present one keeps its place.
void _WriteArray(CQmMemFile& file, const float* pArray, unsigned int nCount, bool bZerosWhenNull)
{
    if (nCount == 0 || (pArray == nullptr && !bZerosWhenNull))
        return;
    const uint64_t nBytes = static_cast<uint64_t>(nCount) * sizeof(float);
    if (nBytes > c_nPackageCapacity)
        return; // the stream would refuse it whole
    if (pArray != nullptr) {
        file.Write(reinterpret_cast<const unsigned char*>(pArray), static_cast<unsigned int>(nBytes));
        return;
    }
    const float afZeros[c_nPackageCapacity / sizeof(float)] = {};
    file.Write(reinterpret_cast<const unsigned char*>(afZeros), static_cast<unsigned int>(nBytes));
}

} // namespace

unsigned int QmDeviceUtils::GetDeviceExpose(unsigned char* pDesc)
{
    return pDesc != nullptr ? _Word(pDesc, c_nExposeWord) : 0;
}

void QmDeviceUtils::GetDevROIInfo(unsigned char* pDesc, SQmKPROIRect& sFirst, SQmKPROIRect& sSecond)
{
    if (pDesc == nullptr)
        return;
    _ReadROI(pDesc, c_nFirstROIWord, sFirst);
    _ReadROI(pDesc, c_nSecondROIWord, sSecond);
}

unsigned int QmDeviceUtils::GetDevLaserThreshold(unsigned char* pDesc)
{
    return pDesc != nullptr ? _Word(pDesc, c_nLaserThresholdWord) : 0;
}

void QmDeviceUtils::GetResolution(unsigned char* pDesc, SQmVideoResolution& sResolution)
{
    if (pDesc == nullptr)
        return;
    sResolution.nWidth = _Word(pDesc, c_nWidthWord);
    sResolution.nHeight = _Word(pDesc, c_nHeightWord);
}

bool QmDeviceUtils::IsLargeEye(unsigned char* pDesc)
{
    return pDesc != nullptr && _Word(pDesc, c_nEyeKindWord) != c_nSmallEyeKind;
}

unsigned int QmDeviceUtils::GetDeviceVersion(unsigned char* pDesc)
{
    return pDesc != nullptr ? _Word(pDesc, c_nModelWord) & c_nVersionMask : 0;
}

int QmDeviceUtils::GetDeviceType(unsigned char* pDesc)
{
    if (pDesc == nullptr)
        return 0;
    switch (_Word(pDesc, c_nModelWord) >> c_nTypeShift) {
    case 0:
        return 2;
    case 1:
        return 3;
    default:
        return 0;
    }
}

void QmDeviceUtils::GetHardwareVersion(unsigned char* pDesc, char* szOut)
{
    if (pDesc == nullptr || szOut == nullptr)
        return;
    _qmsprintf(szOut, c_nHardwareVersionCapacity, "%d.%d.%d", static_cast<int>(GetDeviceVersion(pDesc)),
               static_cast<int>(_Word(pDesc, c_nEyeKindWord)), static_cast<int>(_Word(pDesc, c_nThirdVersionWord)));
}

void QmDeviceUtils::GetDescription(unsigned char* pDesc, unsigned char* pOut)
{
    if (pDesc == nullptr || pOut == nullptr)
        return;
    _qmsprintf(reinterpret_cast<char*>(pOut), c_nDescriptionCapacity, "%d.%d",
               static_cast<int>(_WordBigEndian(pDesc, c_nEyeKindWord)),
               static_cast<int>(_WordBigEndian(pDesc, c_nThirdVersionWord)));
}

void QmDeviceUtils::MakeCompensateData(float* pFirst, float* pSecond, unsigned int nCount, unsigned char* pOut,
                                       unsigned int* pOutLen)
{
    unsigned char abyPackage[c_nPackageCapacity] = {};
    CQmMemFile file(abyPackage, c_nPackageCapacity);
    file.Open(CQmMemFile::keMemFileMode_Store);
    file.Write(reinterpret_cast<const unsigned char*>(s_szCompensateGUID), c_nGUIDSize);
    file << uint32_t{0}; // the body length, known at the end
    file << s_byCompensateDataVersion;
    file << static_cast<uint32_t>(nCount);
    _WriteArray(file, pFirst, nCount, pSecond != nullptr);
    _WriteArray(file, pSecond, nCount, false);
    const uint32_t nBodyLength = file.GetPos() - c_nBodyStart;
    file.Write(reinterpret_cast<const unsigned char*>(s_szCompensateGUID), c_nGUIDSize);
    const unsigned int nLength = file.GetPos();
    file.Seek(c_nGUIDSize);
    file << nBodyLength;
    if (pOutLen != nullptr)
        *pOutLen = nLength;
    if (pOut != nullptr)
        std::memcpy(pOut, abyPackage, nLength);
}

int QmDeviceUtils::ParseCompensateData(unsigned char* pData, unsigned int nSize, float* pFirst, float* pSecond,
                                       unsigned int* pCount)
{
    CQmMemFile file(pData, nSize);
    if (!file.Open(CQmMemFile::keMemFileMode_Load) || !_ReadGUID(file))
        return keErrUnknown;
    uint32_t nBodyLength = 0;
    if (!_ReadExact(file, &nBodyLength, sizeof(nBodyLength)))
        return keErrUnknown;
    const uint64_t nTrailerAt = uint64_t{c_nBodyStart} + nBodyLength;
    if (nTrailerAt > UINT32_MAX || !file.Seek(static_cast<unsigned int>(nTrailerAt)) || !_ReadGUID(file))
        return keErrUnknown;

    // The trailing GUID lies behind the body, so the version and the count are there.
    file.Seek(c_nBodyStart);
    unsigned char byVersion = 0;
    int32_t nCount = 0;
    if (!_ReadExact(file, &byVersion, sizeof(byVersion)) || byVersion != s_byCompensateDataVersion ||
        !_ReadExact(file, &nCount, sizeof(nCount)) || nCount < 0 || nCount > c_nMaxCompensateCount)
        return keErrUnknown;
    // The body says how many arrays the maker wrote: none, the first, or both.
    const uint64_t nArrayBytes = uint64_t{sizeof(float)} * static_cast<uint64_t>(nCount);
    const uint64_t nArrayBody = nBodyLength - uint64_t{c_nBodyHeadSize};
    if (nBodyLength < c_nBodyHeadSize ||
        (nArrayBody != 0 && nArrayBody != nArrayBytes && nArrayBody != 2 * nArrayBytes))
        return keErrUnknown;

    if (pCount != nullptr)
        *pCount = static_cast<unsigned int>(nCount);
    if (nArrayBytes == 0)
        return keErrSuccess;
    const unsigned char* pArrays = pData + c_nBodyStart + c_nBodyHeadSize;
    if (pFirst != nullptr && nArrayBody >= nArrayBytes)
        std::memcpy(pFirst, pArrays, nArrayBytes);
    if (pSecond != nullptr && nArrayBody == 2 * nArrayBytes)
        std::memcpy(pSecond, pArrays + nArrayBytes, nArrayBytes);
    return keErrSuccess;
}
