#pragma once

// The scan-line file formats, as numbered by the laser-file factory.
enum EQmLaserFileType : int
{
    keLaserFileType_None = 0, // no format recognised
    keLaserFileType_PureTxt = 1,
    keLaserFileType_LaserTxt = 2,
    keLaserFileType_Pcd = 3,
    keLaserFileType_Las = 4,
    keLaserFileType_BinaryLaser = 5, // the kit's own binary laser-line file
    keLaserFileType_Ply = 6,
};
