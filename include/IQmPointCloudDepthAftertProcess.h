#pragma once

#include "EQmResultDataType.h"
#include "IQmDetectLaser.h"
#include "IQmDevice.h"
#include "IQmMemBlock.h"
#include "IQmPointCloudDepthAPCallBack.h"
#include "IQmUnknown.h"
#include "QmExport.h"
#include "SQmDepthMapImgCtlPara.h"
#include "SQmKPPointRecords.h"
#include "SQmLaserLineData.h"

// What a run of the depth-map tile generator produces.
enum EQmPointAfterProcType : int
{
    kePointAfterProcType_None = -1,
    kePointAfterProcType_Depth = 0,     // depth from z, any point layout
    kePointAfterProcType_Gray = 1,      // grey or colour attribute, layouts 3 to 6
    kePointAfterProcType_Intensity = 2, // intensity, layout 5 only
};

// Direction in which the scanned object runs; any value but Plus counts as Minus.
enum EQmObjRunDirect : int
{
    keObjRunDirect_Plus = 0,  // tile columns grow with x
    keObjRunDirect_Minus = 1, // tile columns grow as x falls
};

// Streams scan lines into pairs of fixed-size tiles and hands each finished
// tile to the callback while the scan runs. The slot order is binary interface.
class QM_API IQmPointCloudDepthAftertProcess : public IQmUnknown
{
public:
    virtual void SetCB(IQmPointCloudDepthAPCallBack* pCallBack) = 0;
    virtual IQmPointCloudDepthAPCallBack* GetCB() = 0;
    virtual int AttachDevice(IQmDevice* pIDevice) = 0;
    virtual int AttachDetectTool(IQmDetectLaser* pIDetectTool) = 0;
    virtual void DetachDevice() = 0;
    virtual int QueryDevice(IQmDevice** ppIDevice) = 0;
    virtual int QueryDetectTool(IQmDetectLaser** ppIDetectTool) = 0;
    virtual int SetDepthCtrlParam(const SQmDepthMapImgCtlPara& sPara) = 0;
    virtual void GetDepthCtrlParam(SQmDepthMapImgCtlPara& sPara) = 0;
    virtual int SetImageWidth(unsigned int nWidth) = 0;
    virtual int SetBaseLine(SQmKP3DPosition* pPositions, unsigned int nCount) = 0;
    virtual int GetImageHeight() = 0;
    virtual void EnableBaseLineMode(unsigned char bEnable) = 0;
    virtual unsigned char IsEnableBaseLineMode() = 0;
    virtual int BeginCloudPointProc(EQmPointAfterProcType eProcType, EQmResultDataType eDataType,
                                    EQmObjRunDirect eRunDirect) = 0;
    virtual void CloudPointProc(SQmLaserLineData* pLine) = 0;
    virtual void EndCloudPointProc() = 0;
    virtual double QueryAutoYScale() = 0;
};

// A new generator drawing its tile blocks from pIMemPool, which it holds a
// reference on. False, with *ppOut null, when the pool is null.
QM_API bool QmCreatePointCloudDepthAP(IQmRandomMemBlockPool* pIMemPool, IQmPointCloudDepthAftertProcess** ppOut);
