#pragma once

#include "host/host.h"

// Registers the group "KestBox", then the object type gObjTypeBoxSw; answers
// the group's registration.
int RegisterBoxNatives(Machine* m);

// The destroy callback of gObjTypeBoxSw: frees the world's storage.
int DestroyBoxWorldObject(Machine* m, Word unused, Word value);

int MBOXinit(Machine* m);
int MBOXreset(Machine* m);
int MBOXend(Machine* m);
int MBOXload(Machine* m);
int MBOXprojection(Machine* m);
int MBOXmove(Machine* m);
int MBOXcenter(Machine* m);
int MBOXbyNum(Machine* m);
int MBOXactivate(Machine* m);
int MBOXdesactivate(Machine* m);
int MBOXsize(Machine* m);
int MBOXnumber(Machine* m);
int MBOXcreate(Machine* m);
int MBOXdestroy(Machine* m);
