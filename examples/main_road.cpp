// The main road of one recorded scan, end to end. Usage: main_road [folder]
// (default "demo-out"). Writes scan.bin and the tile images into the folder.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "QmMainRoad.h"

// Runs the whole road with the default scan: makes the folder, writes scan.bin, reads it back into
// saved tiles and prints a summary. Both stages fill the same sSummary, and the second needs the
// file the first has written. A failed stage ends the program with exit code 1.
int main(int argc, char** argv)
{
    const std::string strFolder = argc > 1 ? argv[1] : "demo-out";
    // An existing folder is accepted, so the program can be run again. Only the last path
    // component is created; its parents must exist.
    if (mkdir(strFolder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "main_road: cannot create %s\n", strFolder.c_str());
        return 1;
    }
    const QmMainRoad::SScan sScan;
    QmMainRoad::SSummary sSummary;
    const std::string strScan = strFolder + "/scan.bin";

    std::printf("Writing a synthetic scan of %u lines of %u points to %s\n", sScan.nLines, sScan.nPoints,
                strScan.c_str());
    int nResult = QmMainRoad::WriteScan(strScan, sScan, sSummary);
    if (nResult != keErrSuccess) {
        std::fprintf(stderr, "main_road: writing the scan failed (%d)\n", nResult);
        return 1;
    }
    std::printf("  %u lines in %.2f s\n", sSummary.nLinesWritten, sSummary.dWriteSeconds);

    std::printf("Reading it back into depth tiles of %u columns, saved to %s\n", sScan.nTileWidth, strFolder.c_str());
    nResult = QmMainRoad::RunRoad(strScan, strFolder, sScan, sSummary, [&](unsigned int nLines, unsigned int nTiles) {
        // The second test reports the final line even when the total is no multiple of 250.
        if (nLines % 250 == 0 || nLines == sScan.nLines)
            std::printf("  %4u/%u lines, %u tiles saved\n", nLines, sScan.nLines, nTiles);
    });
    if (nResult != keErrSuccess) {
        std::fprintf(stderr, "main_road: the road failed (%d)\n", nResult);
        return 1;
    }
    for (const std::string& strFile : sSummary.vFiles)
        std::printf("  saved %s\n", strFile.c_str());
    const double dRate = sSummary.dRoadSeconds > 0.0 ? sSummary.nLinesRead / sSummary.dRoadSeconds : 0.0;
    std::printf("Summary: %u lines, %u tiles, %.2f s, %.0f lines per second\n", sSummary.nLinesRead, sSummary.nTiles,
                sSummary.dRoadSeconds, dRate);
    // RunRoad stops quietly when no further line comes, so a short read shows only in this count.
    return sSummary.nLinesRead == sScan.nLines && sSummary.nTiles > 0 ? 0 : 1;
}
