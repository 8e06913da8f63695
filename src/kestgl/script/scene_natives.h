// Scene natives of the group "KestEngine": value tests, tree navigation and
// linking, node creation, lookup, naming and deletion.
#pragma once

#include "frame/host.h"

int KTest(Machine* m);
int M3isValidObj(Machine* m);

int M3getFather(Machine* m);
int M3getFirstSon(Machine* m);
int M3getBrother(Machine* m);
int M3bigFather(Machine* m);
int M3isFather(Machine* m);
int M3unLink(Machine* m);
int M3link(Machine* m);
int M3listOfBigFathers(Machine* m);
int M3getObjType(Machine* m);

int M3createShell(Machine* m);
int M3delObj(Machine* m);
int M3getObj(Machine* m);
int M3objName(Machine* m);
