#pragma once

#include <vector>

#include "QmExport.h"
#include "SQmPanelCalibData.h"
#include "SQmVideoResolution.h"

// Further device parameters kept in the "other parameters" debug file.
struct OtherParam // NOLINT(readability-identifier-naming): the kit's own name
{
    int nParam1;
    int nParam2;
    double dParam1;
    double dParam2;
    int nParam3;
    double dParam3;
    unsigned int nParam4;
    double dParam4;
};

// Small text files of device parameters to inspect and edit by hand during
// development: one record per line, values separated by commas, floats with
// six decimals, each line ended by a line feed, numbers in the "C" locale.
// Save creates or truncates the file and writes nothing when it does not
// open; Load changes nothing when the file does not open, reads lines until
// one is missing, cut by the end of the file (a last line without its line
// feed) or too long, and fills each value up to the first one that does not
// parse.
class QM_API QmDebugUtils
{
public:
    QmDebugUtils() = delete;

    // Line 1: a[0..3]; line 2: b[0..11].
    static void SaveRGBCalibParam(const char* szPath, float* pA, float* pB);
    static void LoadRGBCalibParam(const char* szPath, float* pA, float* pB);
    // One line: value, p[0], p[1], q[0], q[1], count (written as a signed int).
    static void SaveRGBASyncParam(const char* szPath, float fValue, float* pP, float* pQ, unsigned int nCount);
    static void LoadRGBASyncParam(const char* szPath, float& fValue, float* pP, float* pQ, unsigned int& nCount);
    // Line 1: the record count; then one record per line: nValue, its
    // position i x step (three decimals), fValue1, fValue2, fValue3.
    static void SaveStaticPanelParam(const char* szPath, float fStep, const SQmPanelCalibData* pRecords,
                                     unsigned int nCount);
    // The records are resized to the count, but to no more than their size
    // before the load or the record lines read, whichever is larger, and
    // filled from the lines (later lines ignored); step becomes the second
    // record's position when there is one.
    static void LoadStaticPanelParam(const char* szPath, float& fStep, std::vector<SQmPanelCalibData>& vRecords);
    // Line 1: frame width, height; line 2: the eight fields in order.
    static void SaveOtherParam(const char* szPath, SQmVideoResolution sFrame, OtherParam sParam);
    static void LoadOtherParam(const char* szPath, SQmVideoResolution& sFrame, OtherParam& sParam);
};
