// Tree navigation and linking natives of the group "KestEngine".
#pragma once

#include "host/native_table.h"

int M3getFather(Machine* m);
int M3getFirstSon(Machine* m);
int M3getBrother(Machine* m);
int M3bigFather(Machine* m);
int M3isFather(Machine* m);
int M3unLink(Machine* m);
int M3link(Machine* m);
int M3listOfBigFathers(Machine* m);
int M3getObjType(Machine* m);

NativeRows treeNativeRows();
