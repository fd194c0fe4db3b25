#include "QmDebugUtils.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <locale>
#include <new>

#include "QmText.h"
#include "calibration/QmCLocaleScope.h"

namespace {

// Line buffers: the RGB calibration's lines are long, the others short.
constexpr unsigned int c_nRGBLineSize = 512;
constexpr unsigned int c_nLineSize = 256;

// Creates or truncates the file and hands it to fnWrite, in the "C" locale;
// writes nothing when the file does not open.
template <typename TWrite>
void _SaveLines(const char* szPath, TWrite&& fnWrite)
{
    QmCLocaleScope sLocale;
    std::ofstream file(szPath, std::ios::out | std::ios::trunc);
    file.imbue(std::locale::classic());
    if (file.good())
        fnWrite(file);
}

void _PutLine(std::ofstream& file, const char* szLine)
{
    file << szLine << '\n';
}

// Hands every line to fnLine(nLine, szLine), numbered from 1 and parsed in the
// "C" locale, until a read fails (the end of the file, a last line without its
// line feed, or a line that does not fit the buffer) or fnLine answers false.
// false when the file does not open.
template <typename TLine>
bool _ReadLines(const char* szPath, unsigned int nBufferSize, TLine&& fnLine)
{
    QmCLocaleScope sLocale;
    std::ifstream file(szPath);
    if (!file.good())
        return false;
    char szLine[c_nRGBLineSize];
    nBufferSize = std::min(nBufferSize, c_nRGBLineSize);
    for (unsigned int nLine = 1;; ++nLine) {
        file.getline(szLine, nBufferSize);
        if (!file.good() || !fnLine(nLine, static_cast<const char*>(szLine)))
            return true;
    }
}

} // namespace

void QmDebugUtils::SaveRGBCalibParam(const char* szPath, float* pA, float* pB)
{
    if (szPath == nullptr || pA == nullptr || pB == nullptr)
        return;
    _SaveLines(szPath, [&](std::ofstream& file) {
        char szLine[c_nRGBLineSize];
        _qmsprintf(szLine, sizeof(szLine), "%f,%f,%f,%f", pA[0], pA[1], pA[2], pA[3]);
        _PutLine(file, szLine);
        _qmsprintf(szLine, sizeof(szLine), "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", pB[0], pB[1], pB[2], pB[3], pB[4],
                   pB[5], pB[6], pB[7], pB[8], pB[9], pB[10], pB[11]);
        _PutLine(file, szLine);
    });
}

void QmDebugUtils::LoadRGBCalibParam(const char* szPath, float* pA, float* pB)
{
    if (szPath == nullptr || pA == nullptr || pB == nullptr)
        return;
    _ReadLines(szPath, c_nRGBLineSize, [&](unsigned int nLine, const char* szLine) {
        if (nLine == 1)
            std::sscanf(szLine, "%f,%f,%f,%f", &pA[0], &pA[1], &pA[2], &pA[3]);
        else
            std::sscanf(szLine, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", &pB[0], &pB[1], &pB[2], &pB[3], &pB[4], &pB[5],
                        &pB[6], &pB[7], &pB[8], &pB[9], &pB[10], &pB[11]);
        return nLine < 2;
    });
}

void QmDebugUtils::SaveRGBASyncParam(const char* szPath, float fValue, float* pP, float* pQ, unsigned int nCount)
{
    if (szPath == nullptr || pP == nullptr || pQ == nullptr)
        return;
    _SaveLines(szPath, [&](std::ofstream& file) {
        char szLine[c_nLineSize];
        _qmsprintf(szLine, sizeof(szLine), "%f,%f,%f,%f,%f,%d", fValue, pP[0], pP[1], pQ[0], pQ[1],
                   static_cast<int>(nCount));
        _PutLine(file, szLine);
    });
}

void QmDebugUtils::LoadRGBASyncParam(const char* szPath, float& fValue, float* pP, float* pQ, unsigned int& nCount)
{
    if (szPath == nullptr || pP == nullptr || pQ == nullptr)
        return;
    _ReadLines(szPath, c_nLineSize, [&](unsigned int, const char* szLine) {
        int nSigned = static_cast<int>(nCount);
        std::sscanf(szLine, "%f,%f,%f,%f,%f,%d", &fValue, &pP[0], &pP[1], &pQ[0], &pQ[1], &nSigned);
        nCount = static_cast<unsigned int>(nSigned);
        return false;
    });
}

void QmDebugUtils::SaveStaticPanelParam(const char* szPath, float fStep, const SQmPanelCalibData* pRecords,
                                        unsigned int nCount)
{
    if (szPath == nullptr || (pRecords == nullptr && nCount > 0))
        return;
    _SaveLines(szPath, [&](std::ofstream& file) {
        file << nCount << '\n';
        char szLine[c_nLineSize];
        float fPosition = 0.0f;
        for (unsigned int i = 0; i < nCount; ++i) {
            const SQmPanelCalibData& s = pRecords[i];
            _qmsprintf(szLine, sizeof(szLine), "%d,%.3f,%f,%f,%f", s.nValue, fPosition, s.fValue1, s.fValue2,
                       s.fValue3);
            _PutLine(file, szLine);
            fPosition += fStep;
        }
    });
}

void QmDebugUtils::LoadStaticPanelParam(const char* szPath, float& fStep, std::vector<SQmPanelCalibData>& vRecords)
{
    if (szPath == nullptr)
        return;
    try {
        // The lines are parsed first, so that the count alone sizes nothing.
        bool bHasCount = false;
        unsigned int nCount = 0;
        float fNewStep = fStep;
        std::vector<SQmPanelCalibData> vRead;
        _ReadLines(szPath, c_nLineSize, [&](unsigned int nLine, const char* szLine) {
            if (nLine == 1) {
                bHasCount = true;
                std::sscanf(szLine, "%u", &nCount);
                return nCount > 0;
            }
            const size_t nIndex = nLine - 2;
            // A malformed line keeps what the record held.
            SQmPanelCalibData s = nIndex < vRecords.size() ? vRecords[nIndex] : SQmPanelCalibData{};
            float fPosition = fNewStep;
            std::sscanf(szLine, "%d,%f,%f,%f,%f", &s.nValue, &fPosition, &s.fValue1, &s.fValue2, &s.fValue3);
            vRead.push_back(s);
            if (nIndex == 1)
                fNewStep = fPosition;
            return vRead.size() < nCount;
        });
        if (!bHasCount)
            return;
        vRecords.resize(std::min<size_t>(nCount, std::max(vRecords.size(), vRead.size())));
        std::copy(vRead.begin(), vRead.end(), vRecords.begin());
        fStep = fNewStep;
    } catch (const std::bad_alloc&) {
        // A file too large to hold changes nothing.
    }
}

void QmDebugUtils::SaveOtherParam(const char* szPath, SQmVideoResolution sFrame, OtherParam sParam)
{
    if (szPath == nullptr)
        return;
    _SaveLines(szPath, [&](std::ofstream& file) {
        char szLine[c_nLineSize];
        _qmsprintf(szLine, sizeof(szLine), "%d,%d", static_cast<int>(sFrame.nWidth), static_cast<int>(sFrame.nHeight));
        _PutLine(file, szLine);
        _qmsprintf(szLine, sizeof(szLine), "%d,%d,%f,%f,%d,%f,%u,%f", sParam.nParam1, sParam.nParam2, sParam.dParam1,
                   sParam.dParam2, sParam.nParam3, sParam.dParam3, sParam.nParam4, sParam.dParam4);
        _PutLine(file, szLine);
    });
}

void QmDebugUtils::LoadOtherParam(const char* szPath, SQmVideoResolution& sFrame, OtherParam& sParam)
{
    if (szPath == nullptr)
        return;
    _ReadLines(szPath, c_nLineSize, [&](unsigned int nLine, const char* szLine) {
        if (nLine == 1) {
            int nWidth = static_cast<int>(sFrame.nWidth), nHeight = static_cast<int>(sFrame.nHeight);
            std::sscanf(szLine, "%d,%d", &nWidth, &nHeight);
            sFrame.nWidth = static_cast<unsigned int>(nWidth);
            sFrame.nHeight = static_cast<unsigned int>(nHeight);
            return true;
        }
        std::sscanf(szLine, "%d,%d,%lf,%lf,%d,%lf,%u,%lf", &sParam.nParam1, &sParam.nParam2, &sParam.dParam1,
                    &sParam.dParam2, &sParam.nParam3, &sParam.dParam3, &sParam.nParam4, &sParam.dParam4);
        return false;
    });
}
