/*
 * Points the scene's global hook pointer at one constant table of texture and display-list
 * functions, which the OpenGL renderer supplies.
 */
#include "render/gl/gl_objects.h"

#include "host/module_state.h"
#include "render/gl/display_lists.h"
#include "render/gl/texture_objects.h"
#include "scene/gl_objects.h"

namespace {

const GLObjectHooks kGLObjects = {UploadTextureGL, RefilterTextureGL, DeleteTextureGL,
                                  RebuildDisplayLists, DeleteDisplayLists};

}  // namespace

void InstallGLObjects() { gGLObjectHooks = &kGLObjects; }
