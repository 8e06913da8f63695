// Transform natives of the group "KestEngine": node positions, angles,
// scales and ranges, and motions and turns about the node's own axes or its
// father's.
#pragma once

#include "host/native_table.h"

int M3setObjRange(Machine* m);
int M3setObjRangeF(Machine* m);
int M3getObjRange(Machine* m);
int M3getObjRangeF(Machine* m);
int M3setObjVec(Machine* m);
int M3setObjVecF(Machine* m);
int M3getObjVec(Machine* m);
int M3getObjVecF(Machine* m);
int M3setObjAng(Machine* m);
int M3setObjAngF(Machine* m);
int M3getObjAng(Machine* m);
int M3getObjAngF(Machine* m);
int M3setObjScale(Machine* m);
int M3setObjScaleF(Machine* m);
int M3getObjScale(Machine* m);
int M3getObjScaleF(Machine* m);
int M3movObj(Machine* m);
int M3movObjF(Machine* m);
int M3rotateObj(Machine* m);
int M3rotateObjF(Machine* m);
int M3movObjExt(Machine* m);
int M3movObjExtF(Machine* m);
int M3rotateObjExt(Machine* m);
int M3rotateObjExtF(Machine* m);

NativeRows transformNativeRows();
