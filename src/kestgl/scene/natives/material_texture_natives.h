// Material texture fill natives of the group "KestEngine": the image files of
// a material's textures, of a mesh's materials, or of a subtree's, read when
// the script asks.
#pragma once

#include "host/native_table.h"

class Material;
class Topology;

// Reads the image of each texture slot of the material that has none yet or
// is waiting for its effects; sets the slot's layer flag when it loads.
void loadMaterialTextures(Material* material);
// loadMaterialTextures on each distinct material of the topology's faces, in
// the order of their first face.
void fillTopologyMaterials(const Topology* topology);

int M3fillMat(Machine* m);
int M3fillMatObj(Machine* m);
int M3recursFillMatObj(Machine* m);

NativeRows materialTextureNativeRows();
