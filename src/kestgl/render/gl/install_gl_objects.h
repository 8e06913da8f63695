// The OpenGL renderer's half of scene/scene_hooks.h: the table through
// which textures and topologies have their OpenGL objects made and deleted.
#pragma once

// Installs the table; the module does when it loads, before any scene
// object exists. Installing it again changes nothing.
void InstallGLObjects();
