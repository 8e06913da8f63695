/*
 * Defines the box-world globals; both integers start at zero.
 */
#include "collision/box_state.h"

int gObjTypeBoxSw = 0;
int gBoxObjectCounter = 0;
std::unordered_map<const void*, BoxWorldStorage> gBoxWorldStorage;
