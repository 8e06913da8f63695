// Sprite natives of the group "KestEngine": creation, size, material and roll
// flag, corner texture coordinates and colours, and the angle in the view.
#pragma once

#include "host/native_table.h"

int M3createSprite(Machine* m);
int M3createSpriteF(Machine* m);
int M3setSprite(Machine* m);
int M3setSpriteF(Machine* m);
int M3getSprite(Machine* m);
int M3getSpriteF(Machine* m);
int M3setSpriteTexCoord(Machine* m);
int M3setSpriteTexCoordF(Machine* m);
int M3getSpriteTexCoord(Machine* m);
int M3getSpriteTexCoordF(Machine* m);
int M3setSpriteVrtColors(Machine* m);
int M3getSpriteVrtColors(Machine* m);
int M3setSpriteAngle(Machine* m);
int M3setSpriteAngleF(Machine* m);
int M3getSpriteAngle(Machine* m);
int M3getSpriteAngleF(Machine* m);

NativeRows spriteNativeRows();
