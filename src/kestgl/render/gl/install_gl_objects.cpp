/*
 * Gives scene code its way to the OpenGL texture and display-list functions: a constant table,
 * reached through one global pointer.
 */
#include "render/gl/install_gl_objects.h"

#include "render/gl/display_lists.h"
#include "render/gl/texture_objects.h"
#include "scene/scene_hooks.h"
#include "scene/scene_state.h"

namespace {

const GLObjectHooks kGLObjects = {UploadTextureGL, RefilterTextureGL, DeleteTextureGL,
                                  RebuildDisplayLists, DeleteDisplayLists};

}  // namespace

void InstallGLObjects() { gGLObjectHooks = &kGLObjects; }
