#pragma once

// Where each scan-line layout (EQmResultDataType) keeps its facts: the point
// record and its size, the three coordinates and their type, the colour, grey
// or intensity word, and the 2D record that goes with the layout. Every reader
// and writer of points takes them from here, at compile time through
// SQmPointTraits and QmVisitLayout, or at run time through QmPointLayout.
//
// Line buffers need not be aligned for their record type, so the accessors
// move fields with memcpy.

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "EQmResultDataType.h"
#include "SQmKPImagePositions.h"
#include "SQmKPPointRecords.h"

// What the 32-bit word after the coordinates means.
enum EQmPointWord : int
{
    kePointWord_None, // no word (layouts 0 and 1)
    kePointWord_Flag, // a flag word without colour (layout 2)
    kePointWord_RGBA, // red, green, blue, alpha bytes in memory order (3, 5, 6)
    kePointWord_Gray, // grey level in the low byte (4)
};

constexpr unsigned int c_nNoField = 0xFFFFFFFFu;

// Compile-time facts of one layout. TCoords is the record that holds x, y, z
// (the embedded SQmKP3DPoint for layout 0); c_nCoordsAt is where it starts in
// the record.
template <EQmResultDataType eType>
struct SQmPointTraits;

template <>
struct SQmPointTraits<keResultDataType_3DPosition>
{
    static constexpr EQmResultDataType c_eType = keResultDataType_3DPosition;
    using TRecord = SQmKP3DPosition;
    using TCoords = SQmKP3DPoint;
    using T2DRecord = SQmKP2DPosition;
    static constexpr unsigned int c_nCoordsAt = offsetof(SQmKP3DPosition, s3DPoint);
    static constexpr EQmPointWord c_eWord = kePointWord_None;
    static constexpr unsigned int c_nWordAt = c_nNoField;
    static constexpr unsigned int c_nIntensityAt = c_nNoField;
    static constexpr unsigned int c_nIndexAt = offsetof(SQmKP3DPosition, nPointIdx);
    static constexpr unsigned int c_n2DLRAt = offsetof(SQmKP2DPosition, sLRPoint);
};

// The layouts whose record is its own coordinate record.
template <EQmResultDataType eLayout, typename TPoint, EQmPointWord eWordKind, unsigned int nWordOffset,
          unsigned int nIntensityOffset = c_nNoField>
struct SQmPlainPointTraits
{
    static constexpr EQmResultDataType c_eType = eLayout;
    using TRecord = TPoint;
    using TCoords = TPoint;
    using T2DRecord = SQmKP2DLRPoint;
    static constexpr unsigned int c_nCoordsAt = 0;
    static constexpr EQmPointWord c_eWord = eWordKind;
    static constexpr unsigned int c_nWordAt = nWordOffset;
    static constexpr unsigned int c_nIntensityAt = nIntensityOffset;
    static constexpr unsigned int c_nIndexAt = c_nNoField;
    static constexpr unsigned int c_n2DLRAt = 0;
};

template <>
struct SQmPointTraits<keResultDataType_3DPointF>
    : SQmPlainPointTraits<keResultDataType_3DPointF, SQmKP3DPointF, kePointWord_None, c_nNoField>
{
};
template <>
struct SQmPointTraits<keResultDataType_PointXYZ>
    : SQmPlainPointTraits<keResultDataType_PointXYZ, SQmKPPointXYZ, kePointWord_Flag, offsetof(SQmKPPointXYZ, nFlag)>
{
};
template <>
struct SQmPointTraits<keResultDataType_PointXYZRGBA>
    : SQmPlainPointTraits<keResultDataType_PointXYZRGBA, SQmKPPointXYZRGBA, kePointWord_RGBA,
                          offsetof(SQmKPPointXYZRGBA, nRGBA)>
{
};
template <>
struct SQmPointTraits<keResultDataType_PointXYZGray>
    : SQmPlainPointTraits<keResultDataType_PointXYZGray, SQmKPPointXYZGray, kePointWord_Gray,
                          offsetof(SQmKPPointXYZGray, nGray)>
{
};
template <>
struct SQmPointTraits<keResultDataType_PointXYZI>
    : SQmPlainPointTraits<keResultDataType_PointXYZI, SQmKPPointXYZI, kePointWord_RGBA, offsetof(SQmKPPointXYZI, nRGBA),
                          offsetof(SQmKPPointXYZI, fIntensity)>
{
};
template <>
struct SQmPointTraits<keResultDataType_PointRGBA_D>
    : SQmPlainPointTraits<keResultDataType_PointRGBA_D, SQmKPPointRGBA_D, kePointWord_RGBA,
                          offsetof(SQmKPPointRGBA_D, nRGBA)>
{
};

// The coordinates of a record in the layout's own precision, for loops that
// know their layout at compile time and must not widen floats.
template <typename TTraits>
struct SQmNativeCoordinates
{
    using TCoord = decltype(TTraits::TCoords::x);
    TCoord x;
    TCoord y;
    TCoord z;

    explicit SQmNativeCoordinates(const unsigned char* pRecord)
    {
        // One copy per field: a copy through a local array keeps the fields
        // in memory and slows the placing loops down by a quarter.
        static_assert(3 * sizeof(TCoord) <= sizeof(typename TTraits::TRecord) - TTraits::c_nCoordsAt);
        const unsigned char* pAt = pRecord + TTraits::c_nCoordsAt;
        std::memcpy(&x, pAt, sizeof(TCoord));
        std::memcpy(&y, pAt + sizeof(TCoord), sizeof(TCoord));
        std::memcpy(&z, pAt + 2 * sizeof(TCoord), sizeof(TCoord));
    }
};

// Whether the word holds colour or grey, that is something a grey level can be read from.
constexpr bool QmHasColourWord(EQmPointWord eWord)
{
    return eWord == kePointWord_RGBA || eWord == kePointWord_Gray;
}

// Calls fnVisit(SQmPointTraits<type>{}) for a known layout; false for any other.
template <typename TVisit>
bool QmVisitLayout(int nType, TVisit&& fnVisit)
{
    switch (nType) {
    case keResultDataType_3DPosition:
        fnVisit(SQmPointTraits<keResultDataType_3DPosition>{});
        return true;
    case keResultDataType_3DPointF:
        fnVisit(SQmPointTraits<keResultDataType_3DPointF>{});
        return true;
    case keResultDataType_PointXYZ:
        fnVisit(SQmPointTraits<keResultDataType_PointXYZ>{});
        return true;
    case keResultDataType_PointXYZRGBA:
        fnVisit(SQmPointTraits<keResultDataType_PointXYZRGBA>{});
        return true;
    case keResultDataType_PointXYZGray:
        fnVisit(SQmPointTraits<keResultDataType_PointXYZGray>{});
        return true;
    case keResultDataType_PointXYZI:
        fnVisit(SQmPointTraits<keResultDataType_PointXYZI>{});
        return true;
    case keResultDataType_PointRGBA_D:
        fnVisit(SQmPointTraits<keResultDataType_PointRGBA_D>{});
        return true;
    default:
        return false;
    }
}

// The coordinates of a record of the layout TTraits, widened to double: the
// per-layout loops read them without a branch on the coordinate type.
template <typename TTraits>
inline SQmKP3DPoint QmReadCoordinatesOf(const unsigned char* pRecord)
{
    const SQmNativeCoordinates<TTraits> sCoords(pRecord);
    return {static_cast<double>(sCoords.x), static_cast<double>(sCoords.y), static_cast<double>(sCoords.z)};
}

// The same facts at run time.
struct SQmPointLayout
{
    EQmResultDataType eType;
    unsigned int nRecordSize;
    unsigned int nCoordsAt;  // x; y and z follow at nCoordSize steps
    unsigned int nCoordSize; // 4 (float) or 8 (double)
    EQmPointWord eWord;
    unsigned int nWordAt;       // c_nNoField without a word
    unsigned int nIntensityAt;  // c_nNoField without an intensity
    unsigned int n2DRecordSize; // SQmKP2DPosition for layout 0, SQmKP2DLRPoint otherwise
    unsigned int n2DLRAt;       // the SQmKP2DLRPoint inside the 2D record
};

template <EQmResultDataType eType>
constexpr SQmPointLayout QmMakePointLayout()
{
    using T = SQmPointTraits<eType>;
    using TCoord = decltype(T::TCoords::x);
    static_assert(offsetof(typename T::TCoords, y) == sizeof(TCoord) &&
                  offsetof(typename T::TCoords, z) == 2 * sizeof(TCoord));
    static_assert(T::c_nWordAt == c_nNoField || T::c_nWordAt + 4 <= sizeof(typename T::TRecord));
    return {eType,
            sizeof(typename T::TRecord),
            T::c_nCoordsAt,
            sizeof(TCoord),
            T::c_eWord,
            T::c_nWordAt,
            T::c_nIntensityAt,
            sizeof(typename T::T2DRecord),
            T::c_n2DLRAt};
}

inline constexpr SQmPointLayout g_aPointLayouts[] = {
    QmMakePointLayout<keResultDataType_3DPosition>(),   QmMakePointLayout<keResultDataType_3DPointF>(),
    QmMakePointLayout<keResultDataType_PointXYZ>(),     QmMakePointLayout<keResultDataType_PointXYZRGBA>(),
    QmMakePointLayout<keResultDataType_PointXYZGray>(), QmMakePointLayout<keResultDataType_PointXYZI>(),
    QmMakePointLayout<keResultDataType_PointRGBA_D>(),
};

static_assert(g_aPointLayouts[keResultDataType_3DPosition].nRecordSize == 32 &&
              g_aPointLayouts[keResultDataType_3DPosition].nCoordsAt == 8 &&
              g_aPointLayouts[keResultDataType_3DPosition].n2DRecordSize == 20);
static_assert(g_aPointLayouts[keResultDataType_3DPointF].nRecordSize == 12);
static_assert(g_aPointLayouts[keResultDataType_PointXYZGray].nWordAt == 12);
static_assert(g_aPointLayouts[keResultDataType_PointXYZI].nRecordSize == 32 &&
              g_aPointLayouts[keResultDataType_PointXYZI].nIntensityAt == 16);
static_assert(g_aPointLayouts[keResultDataType_PointRGBA_D].nWordAt == 24 &&
              g_aPointLayouts[keResultDataType_PointRGBA_D].nCoordSize == 8);
static_assert(g_aPointLayouts[keResultDataType_PointXYZ].n2DRecordSize == sizeof(SQmKP2DLRPoint));

constexpr bool QmIsKnownLayout(int nType)
{
    return nType >= keResultDataType_3DPosition && nType <= keResultDataType_PointRGBA_D;
}

// Whether records of the two layouts lie byte for byte alike (the word may
// mean something else), so that lines of one serve as lines of the other.
constexpr bool QmIsSameRecordShape(const SQmPointLayout& sA, const SQmPointLayout& sB)
{
    return sA.nRecordSize == sB.nRecordSize && sA.nCoordsAt == sB.nCoordsAt && sA.nCoordSize == sB.nCoordSize &&
           sA.nWordAt == sB.nWordAt && sA.nIntensityAt == sB.nIntensityAt && sA.n2DRecordSize == sB.n2DRecordSize &&
           sA.n2DLRAt == sB.n2DLRAt;
}

// The layout's facts, or null for a type outside 0 to 6.
inline const SQmPointLayout* QmPointLayout(int nType)
{
    return QmIsKnownLayout(nType) ? &g_aPointLayouts[nType] : nullptr;
}

// The coordinates of the record at pRecord, widened to double.
inline SQmKP3DPoint QmReadCoordinates(const SQmPointLayout& sLayout, const unsigned char* pRecord)
{
    const unsigned char* pAt = pRecord + sLayout.nCoordsAt;
    if (sLayout.nCoordSize == sizeof(double)) {
        SQmKP3DPoint sPoint;
        std::memcpy(&sPoint, pAt, sizeof(sPoint));
        return sPoint;
    }
    // One load per coordinate: a copy of all three at once is read back
    // across the pieces it was stored in, which stalls the processor.
    float fX, fY, fZ;
    std::memcpy(&fX, pAt, sizeof(fX));
    std::memcpy(&fY, pAt + sizeof(float), sizeof(fY));
    std::memcpy(&fZ, pAt + 2 * sizeof(float), sizeof(fZ));
    return {fX, fY, fZ};
}

inline void QmWriteCoordinates(const SQmPointLayout& sLayout, unsigned char* pRecord, const SQmKP3DPoint& sPoint)
{
    unsigned char* pAt = pRecord + sLayout.nCoordsAt;
    if (sLayout.nCoordSize == sizeof(double)) {
        std::memcpy(pAt, &sPoint, sizeof(sPoint));
        return;
    }
    const float aCoords[3] = {static_cast<float>(sPoint.x), static_cast<float>(sPoint.y), static_cast<float>(sPoint.z)};
    std::memcpy(pAt, aCoords, sizeof(aCoords));
}

// The colour, grey or flag word; 0 for a layout without one.
inline unsigned int QmReadWord(const SQmPointLayout& sLayout, const unsigned char* pRecord)
{
    unsigned int nWord = 0;
    if (sLayout.nWordAt != c_nNoField)
        std::memcpy(&nWord, pRecord + sLayout.nWordAt, sizeof(nWord));
    return nWord;
}

inline void QmWriteWord(const SQmPointLayout& sLayout, unsigned char* pRecord, unsigned int nWord)
{
    if (sLayout.nWordAt != c_nNoField)
        std::memcpy(pRecord + sLayout.nWordAt, &nWord, sizeof(nWord));
}

// The intensity of layout 5; 0 for every other layout.
inline float QmReadIntensity(const SQmPointLayout& sLayout, const unsigned char* pRecord)
{
    float fIntensity = 0.0f;
    if (sLayout.nIntensityAt != c_nNoField)
        std::memcpy(&fIntensity, pRecord + sLayout.nIntensityAt, sizeof(fIntensity));
    return fIntensity;
}

inline void QmWriteIntensity(const SQmPointLayout& sLayout, unsigned char* pRecord, float fIntensity)
{
    if (sLayout.nIntensityAt != c_nNoField)
        std::memcpy(pRecord + sLayout.nIntensityAt, &fIntensity, sizeof(fIntensity));
}

// The colour bytes of a word: red, green, blue in memory order. A grey word
// gives its grey level three times; a layout without colour gives zeros.
struct SQmPointColour
{
    unsigned char byRed;
    unsigned char byGreen;
    unsigned char byBlue;
};

inline SQmPointColour QmReadColour(const SQmPointLayout& sLayout, const unsigned char* pRecord)
{
    if (sLayout.eWord == kePointWord_RGBA) {
        const unsigned char* pAt = pRecord + sLayout.nWordAt;
        return {pAt[0], pAt[1], pAt[2]};
    }
    if (sLayout.eWord == kePointWord_Gray) {
        const unsigned char byGray = pRecord[sLayout.nWordAt];
        return {byGray, byGray, byGray};
    }
    return {0, 0, 0};
}

// The point index of layout 0's records; -1 elsewhere.
inline int QmReadPointIndex(const SQmPointLayout& sLayout, const unsigned char* pRecord)
{
    if (sLayout.eType != keResultDataType_3DPosition)
        return -1;
    int nIndex = 0;
    std::memcpy(&nIndex, pRecord + offsetof(SQmKP3DPosition, nPointIdx), sizeof(nIndex));
    return nIndex;
}

// Writes a whole record: zeroed padding and reserved bytes, the index where
// the layout has one, the coordinates and the word.
inline void QmWritePoint(const SQmPointLayout& sLayout, unsigned char* pRecord, const SQmKP3DPoint& sPoint,
                         unsigned int nWord, int nIndex)
{
    std::memset(pRecord, 0, sLayout.nRecordSize);
    if (sLayout.eType == keResultDataType_3DPosition)
        std::memcpy(pRecord + offsetof(SQmKP3DPosition, nPointIdx), &nIndex, sizeof(nIndex));
    QmWriteCoordinates(sLayout, pRecord, sPoint);
    QmWriteWord(sLayout, pRecord, nWord);
}

// The left and right image positions of a 2D record.
inline SQmKP2DLRPoint QmRead2DPosition(const SQmPointLayout& sLayout, const unsigned char* p2DRecord)
{
    SQmKP2DLRPoint sPosition;
    std::memcpy(&sPosition, p2DRecord + sLayout.n2DLRAt, sizeof(sPosition));
    return sPosition;
}

inline void QmWrite2DPosition(const SQmPointLayout& sLayout, unsigned char* p2DRecord, const SQmKP2DLRPoint& sPosition,
                              int nIndex)
{
    if (sLayout.eType == keResultDataType_3DPosition)
        std::memcpy(p2DRecord + offsetof(SQmKP2DPosition, nPointIdx), &nIndex, sizeof(nIndex));
    std::memcpy(p2DRecord + sLayout.n2DLRAt, &sPosition, sizeof(sPosition));
}

// Converts nCount 2D records between layouts; position records take their
// index in the line.
inline void QmConvert2DPositions(const SQmPointLayout& sFrom, const unsigned char* pSource, const SQmPointLayout& sTo,
                                 unsigned char* pTarget, int nCount)
{
    if (sFrom.n2DRecordSize == sTo.n2DRecordSize && sFrom.eType != keResultDataType_3DPosition &&
        sTo.eType != keResultDataType_3DPosition) {
        std::memcpy(pTarget, pSource, static_cast<size_t>(nCount) * sFrom.n2DRecordSize);
        return;
    }
    for (int i = 0; i < nCount; ++i)
        QmWrite2DPosition(sTo, pTarget + static_cast<size_t>(i) * sTo.n2DRecordSize,
                          QmRead2DPosition(sFrom, pSource + static_cast<size_t>(i) * sFrom.n2DRecordSize), i);
}

// Converts nCount point records between layouts: the coordinates, the word
// when bKeepWord (zero otherwise), and position records take their index in
// the line. Padding and reserved bytes of the target are zeroed.
inline void QmConvertPoints(const SQmPointLayout& sFrom, const unsigned char* pSource, const SQmPointLayout& sTo,
                            unsigned char* pTarget, int nCount, bool bKeepWord)
{
    for (int i = 0; i < nCount; ++i) {
        const unsigned char* pRecord = pSource + static_cast<size_t>(i) * sFrom.nRecordSize;
        QmWritePoint(sTo, pTarget + static_cast<size_t>(i) * sTo.nRecordSize, QmReadCoordinates(sFrom, pRecord),
                     bKeepWord ? QmReadWord(sFrom, pRecord) : 0u, i);
    }
}
