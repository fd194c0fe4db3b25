#pragma once

// Turns the binary records of the point-cloud exchange formats (PCD, PLY,
// LAS) into the library's point layouts. A format describes where x, y, z and
// the colour sit in its record and how they are stored; the decoder does the
// rest for a whole batch.

#include "files/QmPointLayout.h"

// How one value is stored: a float of 4 or 8 bytes, or a signed or unsigned
// integer of 1, 2, 4 or 8 bytes.
enum EQmScalarKind : unsigned char
{
    keScalarKind_Float,
    keScalarKind_Signed,
    keScalarKind_Unsigned,
};

struct SQmScalarType
{
    EQmScalarKind eKind = keScalarKind_Float;
    unsigned int nSize = 4;
};

// One of the storage forms above.
bool QmIsScalarType(const SQmScalarType& sType);

// The value at pAt, byte-swapped first when bSwap is set.
double QmReadScalar(const SQmScalarType& sType, const unsigned char* pAt, bool bSwap);

// A double as an integer; values that do not fit, and NaN, give 0.
long long QmToInteger(double dValue);

// How the colour of a record is stored.
enum EQmRecordColour : int
{
    keRecordColour_None,       // no colour in the record
    keRecordColour_BGRAWord,   // 4 raw bytes blue, green, red, alpha at aColourAt[0]
    keRecordColour_Channels,   // red, green, blue as separate values: their low bytes
    keRecordColour_Bytes,      // red, green, blue as unsigned bytes (the decoder's own choice for
                               // channels of that type)
    keRecordColour_Channels16, // 16-bit channels: low bytes, or for a point whose red, green or
                               // blue exceeds 255 the high bytes of all three
};

struct SQmRecordDecoder
{
    unsigned int nRecordSize = 0;
    bool bSwap = false;          // big-endian values
    SQmScalarType aCoordType[3]; // x, y, z
    unsigned int aCoordAt[3] = {};
    double aScale[3] = {1.0, 1.0, 1.0};
    double aOffset[3] = {};
    EQmRecordColour eColour = keRecordColour_None;
    SQmScalarType aColourType[3];
    unsigned int aColourAt[3] = {};
    unsigned char byAlpha = 255;          // the alpha byte of a decoded colour
    unsigned int nNoColour = 0xFFFFFFFFu; // the colour word of a record without colour
};

// Whether QmDecodeRecords writes every byte of the points of sLayout, so that
// they need no zeroing first: x, y, z and, with bColour, the word make up the
// whole record.
bool QmDecodeFillsPoints(const SQmPointLayout& sLayout, bool bColour);

// Decodes nCount records at pRecords into nCount points of sLayout at pPoints
// (zeroed by the caller). Only when bColour is set does the layout's word
// receive the colour, in memory order red, green, blue, alpha.
void QmDecodeRecords(const SQmRecordDecoder& sDecoder, const unsigned char* pRecords, unsigned int nCount,
                     const SQmPointLayout& sLayout, unsigned char* pPoints, bool bColour);

// Turns the words of nCount points of sLayout at pPoints, which hold colour
// words as a file stored them (bytes blue, green, red, alpha), into the
// layout's colour words with the alpha byAlpha: what QmDecodeRecords makes of
// keRecordColour_BGRAWord records, for records read straight into the points.
void QmWordsFromBGRA(const SQmPointLayout& sLayout, unsigned char* pPoints, unsigned int nCount, unsigned char byAlpha);
