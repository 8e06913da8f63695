#include "render/gl/install_gl_objects.h"

#include "host/module_state.h"
#include "render/gl/display_lists.h"
#include "render/gl/texture_objects.h"
#include "scene/gl_object_hooks.h"

namespace {

const GLObjectHooks kGLObjects = {UploadTextureGL, RefilterTextureGL, DeleteTextureGL,
                                  RebuildDisplayLists, DeleteDisplayLists};

}  // namespace

void InstallGLObjects() { gGLObjectHooks = &kGLObjects; }
