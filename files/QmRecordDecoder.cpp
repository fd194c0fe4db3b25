#include "files/QmRecordDecoder.h"

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the formats' little-endian values are read as they lie");

namespace {

template <typename T>
T _Load(const unsigned char* pAt, bool bSwap)
{
    unsigned char aBytes[sizeof(T)];
    std::memcpy(aBytes, pAt, sizeof(T));
    if (bSwap) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i) {
            const unsigned char byKeep = aBytes[i];
            aBytes[i] = aBytes[sizeof(T) - 1 - i];
            aBytes[sizeof(T) - 1 - i] = byKeep;
        }
    }
    T value;
    std::memcpy(&value, aBytes, sizeof(T));
    return value;
}

// A colour word stored as bytes blue, green, red, alpha in memory order red,
// green, blue and the alpha nAlpha (already in place).
unsigned int _FromBGRAWord(unsigned int nWord, unsigned int nAlpha)
{
    return (nWord >> 16 & 0xFFu) | (nWord & 0xFF00u) | (nWord & 0xFFu) << 16 | nAlpha;
}

// Where a record keeps its values. SQmFieldForm takes the places from the
// decoder, for any arrangement of fields; SQmPackedForm fixes them at compile
// time for the packed little-endian records the library writes itself (x, y,
// z at the front, the colour channels side by side), so that the batch loop
// loads at constant offsets and steps by a constant stride.
struct SQmFieldForm
{
    static constexpr bool c_bPacked = false;
    explicit SQmFieldForm(const SQmRecordDecoder& sFrom) : sDecoder(sFrom) {}
    const SQmRecordDecoder& sDecoder;

    unsigned int Stride() const { return sDecoder.nRecordSize; }
    unsigned int CoordAt(int k) const { return sDecoder.aCoordAt[k]; }
    unsigned int ColourAt(int k) const { return sDecoder.aColourAt[k]; }
    bool Swap() const { return sDecoder.bSwap; }
};

template <EQmRecordColour eColour, typename TStored, unsigned int nStride, unsigned int nColourAt = 0>
struct SQmPackedForm
{
    static constexpr bool c_bPacked = true;
    static constexpr EQmRecordColour c_eColour = eColour;
    using TStoredCoord = TStored;
    // The channels the colour is read from, and the bytes between them.
    static constexpr int c_nChannels = eColour == keRecordColour_None ? 0 : eColour == keRecordColour_BGRAWord ? 1 : 3;
    static constexpr unsigned int c_nChannelStep = eColour == keRecordColour_Channels16 ? 2 : 1;

    SQmPackedForm() = default;
    explicit SQmPackedForm(const SQmRecordDecoder&) {}
    static constexpr unsigned int Stride() { return nStride; }
    static constexpr unsigned int CoordAt(int k) { return k * sizeof(TStored); }
    static constexpr unsigned int ColourAt(int k) { return nColourAt + k * c_nChannelStep; }
    static constexpr bool Swap() { return false; }
};

// The colour word of a record in memory order red, green, blue, alpha, for
// one way of storing it, chosen at compile time so the batch loop has no switch.
template <EQmRecordColour eColour, typename TForm>
unsigned int _ColourWord(const SQmRecordDecoder& sDecoder, const TForm& sForm, const unsigned char* pRecord)
{
    const unsigned int nAlpha = static_cast<unsigned int>(sDecoder.byAlpha) << 24;
    if constexpr (eColour == keRecordColour_None) {
        return sDecoder.nNoColour;
    } else if constexpr (eColour == keRecordColour_BGRAWord) {
        unsigned int nWord;
        std::memcpy(&nWord, pRecord + sForm.ColourAt(0), sizeof(nWord));
        return _FromBGRAWord(nWord, nAlpha);
    } else if constexpr (eColour == keRecordColour_Bytes) {
        return static_cast<unsigned int>(pRecord[sForm.ColourAt(0)]) |
               static_cast<unsigned int>(pRecord[sForm.ColourAt(1)]) << 8 |
               static_cast<unsigned int>(pRecord[sForm.ColourAt(2)]) << 16 | nAlpha;
    } else if constexpr (eColour == keRecordColour_Channels) {
        unsigned int nWord = nAlpha;
        for (int i = 0; i < 3; ++i)
            nWord |= static_cast<unsigned int>(static_cast<unsigned char>(
                         QmToInteger(QmReadScalar(sDecoder.aColourType[i], pRecord + sForm.ColourAt(i), sForm.Swap()))))
                     << (8 * i);
        return nWord;
    } else if constexpr (TForm::c_bPacked) {
        // The channels side by side, little-endian: the upper six of the
        // eight bytes that end with them, read in one load. A high byte set
        // in any channel takes the high bytes of all three.
        static_assert(TForm::ColourAt(0) >= 2, "the load starts two bytes before the channels");
        std::uint64_t nBytes;
        std::memcpy(&nBytes, pRecord + sForm.ColourAt(0) - 2, sizeof(nBytes));
        const std::uint64_t nChannels = nBytes >> ((nBytes & 0xFF00FF00FF000000u) != 0 ? 24 : 16);
        return static_cast<unsigned int>((nChannels & 0xFFu) | (nChannels >> 8 & 0xFF00u) |
                                         (nChannels >> 16 & 0xFF0000u)) |
               nAlpha;
    } else {
        unsigned int aChannel[3];
        for (int i = 0; i < 3; ++i)
            aChannel[i] = _Load<std::uint16_t>(pRecord + sForm.ColourAt(i), sForm.Swap());
        const unsigned int nShift = aChannel[0] > 255 || aChannel[1] > 255 || aChannel[2] > 255 ? 8 : 0;
        unsigned int nWord = nAlpha;
        for (int i = 0; i < 3; ++i)
            nWord |= (aChannel[i] >> nShift & 0xFFu) << (8 * i);
        return nWord;
    }
}

// Every coordinate stored as eKind in nSize bytes, little-endian; floats unscaled too.
bool _CoordsAre(const SQmRecordDecoder& sDecoder, EQmScalarKind eKind, unsigned int nSize)
{
    for (int i = 0; i < 3; ++i) {
        if (sDecoder.aCoordType[i].eKind != eKind || sDecoder.aCoordType[i].nSize != nSize ||
            (eKind == keScalarKind_Float && (sDecoder.aScale[i] != 1.0 || sDecoder.aOffset[i] != 0.0)))
            return false;
    }
    return !sDecoder.bSwap;
}

// Colour channels that are all unsigned bytes are taken as they lie.
EQmRecordColour _ColourForm(const SQmRecordDecoder& sDecoder)
{
    if (sDecoder.eColour != keRecordColour_Channels)
        return sDecoder.eColour;
    for (const SQmScalarType& sType : sDecoder.aColourType) {
        if (sType.eKind != keScalarKind_Unsigned || sType.nSize != 1)
            return keRecordColour_Channels;
    }
    return keRecordColour_Bytes;
}

// Reads the coordinates of a record as they are stored: TStored for the
// common forms (floats, and the scaled 32-bit integers of LAS), read without
// a switch; void for any other form.
// Each coordinate goes straight to its place in the point (pCoords, as
// bytes): gathering them first would read them back across the pieces they
// were stored in, which stalls the processor.
template <typename TStored, typename TCoord, typename TForm>
void _ReadCoords(const SQmRecordDecoder& sDecoder, const TForm& sForm, const unsigned char* pRecord,
                 unsigned char* pCoords)
{
    for (int k = 0; k < 3; ++k) {
        TCoord value;
        if constexpr (std::is_same_v<TStored, float>) {
            float fValue;
            std::memcpy(&fValue, pRecord + sForm.CoordAt(k), sizeof(fValue));
            value = static_cast<TCoord>(fValue);
        } else {
            double dValue;
            if constexpr (std::is_same_v<TStored, std::int32_t>) {
                std::int32_t nValue;
                std::memcpy(&nValue, pRecord + sForm.CoordAt(k), sizeof(nValue));
                dValue = nValue;
            } else {
                dValue = QmReadScalar(sDecoder.aCoordType[k], pRecord + sForm.CoordAt(k), sForm.Swap());
            }
            value = static_cast<TCoord>(dValue * sDecoder.aScale[k] + sDecoder.aOffset[k]);
        }
        std::memcpy(pCoords + k * sizeof(TCoord), &value, sizeof(value));
    }
}

// Four lanes of a vector: x, y, z and the four bytes behind them.
using TQmInt32Lanes __attribute__((vector_size(4 * sizeof(std::int32_t)))) = std::int32_t;
using TQmDoubleLanes __attribute__((vector_size(4 * sizeof(double)))) = double;
using TQmFloatLanes __attribute__((vector_size(4 * sizeof(float)))) = float;
using TQmWordLanes __attribute__((vector_size(4 * sizeof(unsigned int)))) = unsigned int;

// Whether a point of TTraits is decoded in the lanes of one vector: scaled
// 32-bit integers side by side at the front of a packed record of at least
// four of them, read into float coordinates with the word right behind them.
template <typename TTraits, typename TStored, typename TForm>
constexpr bool _DecodesInLanes()
{
    if constexpr (!TForm::c_bPacked) {
        return false;
    } else {
        return std::is_same_v<TStored, std::int32_t> && std::is_same_v<decltype(TTraits::TCoords::x), float> &&
               TForm::Stride() >= sizeof(TQmInt32Lanes) &&
               TTraits::c_nWordAt == TTraits::c_nCoordsAt + 3 * sizeof(float);
    }
}

// x, y, z of a record and the word nWord, stored at pCoords by one store.
// The coordinates are scaled lane by lane with the same conversions,
// products and sums as _ReadCoords makes one by one, so every point comes out
// the same; the fourth lane, scaled by 0, is then replaced by the word.
void _DecodeLanes(const TQmDoubleLanes& vScale, const TQmDoubleLanes& vOffset, const unsigned char* pRecord,
                  unsigned int nWord, unsigned char* pCoords)
{
    TQmInt32Lanes vStored;
    std::memcpy(&vStored, pRecord, sizeof(vStored));
    const TQmFloatLanes vCoords =
        __builtin_convertvector(__builtin_convertvector(vStored, TQmDoubleLanes) * vScale + vOffset, TQmFloatLanes);
    TQmWordLanes vPoint;
    std::memcpy(&vPoint, &vCoords, sizeof(vPoint));
    vPoint[3] = nWord;
    std::memcpy(pCoords, &vPoint, sizeof(vPoint));
}

// Whether the records of TForm hold the bytes of a TTraits point up to its
// alpha: x, y, z as floats, then red, green and blue bytes (PLY's own records
// read into layout 3).
template <typename TTraits, EQmRecordColour eColour, typename TStored, typename TForm>
constexpr bool _HoldsPointBytes()
{
    constexpr unsigned int c_nWordAt = 3 * sizeof(float);
    if constexpr (!TForm::c_bPacked) {
        return false;
    } else {
        return eColour == keRecordColour_Bytes && std::is_same_v<TStored, float> &&
               std::is_same_v<decltype(TTraits::TCoords::x), float> && TTraits::c_nCoordsAt == 0 &&
               TTraits::c_nWordAt == c_nWordAt && sizeof(typename TTraits::TRecord) == c_nWordAt + 4 &&
               TForm::ColourAt(0) == c_nWordAt && TForm::Stride() == c_nWordAt + 3;
    }
}

// The batch loop for one target layout, colour form, coordinate form and
// record form.
template <typename TTraits, EQmRecordColour eColour, typename TStored, typename TForm>
void _DecodeInto(const SQmRecordDecoder& sShared, const unsigned char* pRecords, unsigned int nCount,
                 unsigned char* pPoints, bool bColour)
{
    using TCoord = decltype(TTraits::TCoords::x);
    constexpr size_t c_nStride = sizeof(typename TTraits::TRecord);
    // A copy of its own: the points written cannot alias it, so its offsets
    // stay in registers through the loop.
    const SQmRecordDecoder sDecoder = sShared;
    const TForm sForm(sDecoder);
    const bool bWord = bColour && TTraits::c_nWordAt != c_nNoField;
    unsigned int nFirst = 0;
    if constexpr (_HoldsPointBytes<TTraits, eColour, TStored, TForm>()) {
        // Each point but the last is one copy of its point's size, which
        // reads the first byte of the next record, and then takes its alpha.
        for (; bWord && nFirst + 1 < nCount; ++nFirst) {
            unsigned char* pPoint = pPoints + nFirst * c_nStride;
            std::memcpy(pPoint, pRecords + static_cast<size_t>(nFirst) * sForm.Stride(), c_nStride);
            pPoint[c_nStride - 1] = sDecoder.byAlpha;
        }
    }
    if constexpr (_DecodesInLanes<TTraits, TStored, TForm>()) {
        const TQmDoubleLanes vScale = {sDecoder.aScale[0], sDecoder.aScale[1], sDecoder.aScale[2], 0.0};
        const TQmDoubleLanes vOffset = {sDecoder.aOffset[0], sDecoder.aOffset[1], sDecoder.aOffset[2], 0.0};
        for (unsigned int i = 0; i < nCount; ++i) {
            const unsigned char* pRecord = pRecords + static_cast<size_t>(i) * sForm.Stride();
            // Without colour the word keeps the 0 it was zeroed to.
            const unsigned int nWord = bWord ? _ColourWord<eColour>(sDecoder, sForm, pRecord) : 0;
            _DecodeLanes(vScale, vOffset, pRecord, nWord, pPoints + i * c_nStride + TTraits::c_nCoordsAt);
        }
        return;
    }
    for (unsigned int i = nFirst; i < nCount; ++i) {
        const unsigned char* pRecord = pRecords + static_cast<size_t>(i) * sForm.Stride();
        unsigned char* pPoint = pPoints + i * c_nStride;
        _ReadCoords<TStored, TCoord>(sDecoder, sForm, pRecord, pPoint + TTraits::c_nCoordsAt);
        if constexpr (TTraits::c_nWordAt != c_nNoField) {
            if (bWord) {
                const unsigned int nWord = _ColourWord<eColour>(sDecoder, sForm, pRecord);
                std::memcpy(pPoint + TTraits::c_nWordAt, &nWord, sizeof(nWord));
            }
        }
    }
}

// The packed records of the library's own writers and of the usual LAS point
// formats.
using TQmPackedForms = std::tuple<SQmPackedForm<keRecordColour_None, float, 12>,                   // PCD, PLY x y z
                                  SQmPackedForm<keRecordColour_BGRAWord, float, 16, 12>,           // PCD x y z rgb
                                  SQmPackedForm<keRecordColour_Bytes, float, 15, 12>,              // PLY with colour
                                  SQmPackedForm<keRecordColour_None, std::int32_t, 20>,            // LAS format 1
                                  SQmPackedForm<keRecordColour_None, std::int32_t, 28>,            // published format 1
                                  SQmPackedForm<keRecordColour_Channels16, std::int32_t, 26, 20>,  // format 2
                                  SQmPackedForm<keRecordColour_Channels16, std::int32_t, 34, 28>>; // format 3

// Whether the decoder describes records of the packed form TForm, its colour
// taken as eColour; bFloats and bInt32 tell how its coordinates are stored
// (both false when byte-swapped).
template <typename TForm>
bool _IsPacked(const SQmRecordDecoder& sDecoder, EQmRecordColour eColour, bool bFloats, bool bInt32)
{
    const bool bStored = std::is_same_v<typename TForm::TStoredCoord, float> ? bFloats : bInt32;
    if (!bStored || eColour != TForm::c_eColour || sDecoder.nRecordSize != TForm::Stride())
        return false;
    for (int k = 0; k < 3; ++k) {
        if (sDecoder.aCoordAt[k] != TForm::CoordAt(k))
            return false;
    }
    for (int k = 0; k < TForm::c_nChannels; ++k) {
        if (sDecoder.aColourAt[k] != TForm::ColourAt(k))
            return false;
    }
    return true;
}

} // namespace

bool QmIsScalarType(const SQmScalarType& sType)
{
    if (sType.eKind == keScalarKind_Float)
        return sType.nSize == 4 || sType.nSize == 8;
    return sType.nSize == 1 || sType.nSize == 2 || sType.nSize == 4 || sType.nSize == 8;
}

double QmReadScalar(const SQmScalarType& sType, const unsigned char* pAt, bool bSwap)
{
    switch (sType.eKind) {
    case keScalarKind_Float:
        return sType.nSize == 8 ? _Load<double>(pAt, bSwap) : _Load<float>(pAt, bSwap);
    case keScalarKind_Signed:
        switch (sType.nSize) {
        case 1:
            return static_cast<std::int8_t>(*pAt);
        case 2:
            return _Load<std::int16_t>(pAt, bSwap);
        case 4:
            return _Load<std::int32_t>(pAt, bSwap);
        default:
            return static_cast<double>(_Load<std::int64_t>(pAt, bSwap));
        }
    case keScalarKind_Unsigned:
        switch (sType.nSize) {
        case 1:
            return *pAt;
        case 2:
            return _Load<std::uint16_t>(pAt, bSwap);
        case 4:
            return _Load<std::uint32_t>(pAt, bSwap);
        default:
            return static_cast<double>(_Load<std::uint64_t>(pAt, bSwap));
        }
    }
    return 0.0;
}

long long QmToInteger(double dValue)
{
    // The range of long long, both ends exact as doubles; NaN fails both tests.
    if (!(dValue >= -9223372036854775808.0 && dValue < 9223372036854775808.0))
        return 0;
    return static_cast<long long>(dValue);
}

bool QmDecodeFillsPoints(const SQmPointLayout& sLayout, bool bColour)
{
    const bool bWord = bColour && sLayout.nWordAt != c_nNoField;
    const unsigned int nCoordBytes = 3 * sLayout.nCoordSize;
    return sLayout.nCoordsAt == 0 && sLayout.nIntensityAt == c_nNoField && (!bWord || sLayout.nWordAt == nCoordBytes) &&
           sLayout.nRecordSize == nCoordBytes + (bWord ? sizeof(unsigned int) : 0);
}

template <EQmRecordColour eColour>
using TQmColourTag = std::integral_constant<EQmRecordColour, eColour>;

void QmDecodeRecords(const SQmRecordDecoder& sDecoder, const unsigned char* pRecords, unsigned int nCount,
                     const SQmPointLayout& sLayout, unsigned char* pPoints, bool bColour)
{
    const bool bFloats = _CoordsAre(sDecoder, keScalarKind_Float, 4);
    const bool bInt32 = _CoordsAre(sDecoder, keScalarKind_Signed, 4);
    const EQmRecordColour eColour = _ColourForm(sDecoder);
    auto Decode = [&](auto sTraits, auto sColour) {
        using TTraits = decltype(sTraits);
        constexpr EQmRecordColour c_eColour = decltype(sColour)::value;
        if (bFloats)
            _DecodeInto<TTraits, c_eColour, float, SQmFieldForm>(sDecoder, pRecords, nCount, pPoints, bColour);
        else if (bInt32)
            _DecodeInto<TTraits, c_eColour, std::int32_t, SQmFieldForm>(sDecoder, pRecords, nCount, pPoints, bColour);
        else
            _DecodeInto<TTraits, c_eColour, void, SQmFieldForm>(sDecoder, pRecords, nCount, pPoints, bColour);
    };
    QmVisitLayout(sLayout.eType, [&](auto sTraits) {
        using TTraits = decltype(sTraits);
        auto DecodeIfPacked = [&](auto sForm) {
            using TForm = decltype(sForm);
            if (!_IsPacked<TForm>(sDecoder, eColour, bFloats, bInt32))
                return false;
            _DecodeInto<TTraits, TForm::c_eColour, typename TForm::TStoredCoord, TForm>(sDecoder, pRecords, nCount,
                                                                                        pPoints, bColour);
            return true;
        };
        if (std::apply([&](auto... sForms) { return (DecodeIfPacked(sForms) || ...); }, TQmPackedForms{}))
            return;
        switch (eColour) {
        case keRecordColour_None:
            Decode(sTraits, TQmColourTag<keRecordColour_None>{});
            break;
        case keRecordColour_BGRAWord:
            Decode(sTraits, TQmColourTag<keRecordColour_BGRAWord>{});
            break;
        case keRecordColour_Bytes:
            Decode(sTraits, TQmColourTag<keRecordColour_Bytes>{});
            break;
        case keRecordColour_Channels:
            Decode(sTraits, TQmColourTag<keRecordColour_Channels>{});
            break;
        case keRecordColour_Channels16:
            Decode(sTraits, TQmColourTag<keRecordColour_Channels16>{});
            break;
        }
    });
}

void QmWordsFromBGRA(const SQmPointLayout& sLayout, unsigned char* pPoints, unsigned int nCount, unsigned char byAlpha)
{
    const unsigned int nAlpha = static_cast<unsigned int>(byAlpha) << 24;
    QmVisitLayout(sLayout.eType, [&](auto sTraits) {
        using TTraits = decltype(sTraits);
        if constexpr (TTraits::c_nWordAt != c_nNoField) {
            // Constant steps, so the loop is vectorised.
            constexpr size_t c_nStride = sizeof(typename TTraits::TRecord);
            for (unsigned int i = 0; i < nCount; ++i) {
                unsigned char* pWord = pPoints + i * c_nStride + TTraits::c_nWordAt;
                unsigned int nWord;
                std::memcpy(&nWord, pWord, sizeof(nWord));
                nWord = _FromBGRAWord(nWord, nAlpha);
                std::memcpy(pWord, &nWord, sizeof(nWord));
            }
        }
    });
}
