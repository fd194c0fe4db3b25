// The operations of the file interfaces are called through their vtable
// slots by code built against older copies of these headers, so the slot
// order is checked here and not only read off the declarations.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "EQmLaserFileType.h"
#include "IQmLaserFile.h"
// Included for the size and offset checks they carry.
#include "SQmKPImagePositions.h"
#include "SQmKPPointRecords.h"

namespace {

// The vtable slot a pointer to a virtual member function refers to, read
// from its Itanium C++ ABI representation; -1 for a non-virtual function.
template <typename TMember>
long VirtualSlot(TMember pMember)
{
    struct
    {
        std::uintptr_t nPtr;
        std::ptrdiff_t nAdj;
    } sRep;
    static_assert(sizeof(pMember) == sizeof(sRep));
    std::memcpy(&sRep, &pMember, sizeof(sRep));
#if defined(__aarch64__) || defined(__arm__)
    // The ARM variant keeps the virtual flag in the adjustment.
    return (sRep.nAdj & 1) != 0 ? static_cast<long>(sRep.nPtr / sizeof(void*)) : -1;
#else
    return (sRep.nPtr & 1) != 0 ? static_cast<long>((sRep.nPtr - 1) / sizeof(void*)) : -1;
#endif
}

using FileAttach = int (IQmFile::*)(const char*, unsigned int);
using LaserFileAttach = int (IQmLaserFile::*)(const char*, EQmResultDataType, unsigned int);

TEST(LaserFileInterface, OperationsKeepTheirSlots)
{
    // Slots 0 and 1 hold the two destructor entries of IQmUnknown.
    struct
    {
        const char* szName;
        long nSlot;
        long nExpected;
    } const aCases[] = {
        {"AddRef", VirtualSlot(&IQmLaserFile::AddRef), 2},
        {"Release", VirtualSlot(&IQmLaserFile::Release), 3},
        {"IQmFile::Attach", VirtualSlot(static_cast<FileAttach>(&IQmFile::Attach)), 4},
        {"Detach", VirtualSlot(&IQmLaserFile::Detach), 5},
        {"ReadFile", VirtualSlot(&IQmLaserFile::ReadFile), 6},
        {"GetReadPos", VirtualSlot(&IQmLaserFile::GetReadPos), 7},
        {"SetReadPos", VirtualSlot(&IQmLaserFile::SetReadPos), 8},
        {"GetFileSize", VirtualSlot(&IQmLaserFile::GetFileSize), 9},
        {"WriteFile", VirtualSlot(&IQmLaserFile::WriteFile), 10},
        {"SetParam", VirtualSlot(&IQmLaserFile::SetParam), 11},
        {"IQmLaserFile::Attach", VirtualSlot(static_cast<LaserFileAttach>(&IQmLaserFile::Attach)), 12},
        {"ReadLaserLine", VirtualSlot(&IQmLaserFile::ReadLaserLine), 13},
        {"WriteLaserLine", VirtualSlot(&IQmLaserFile::WriteLaserLine), 14},
    };
    for (const auto& sCase : aCases) {
        SCOPED_TRACE(sCase.szName);
        EXPECT_EQ(sCase.nSlot, sCase.nExpected);
    }
}

} // namespace
