/*
 * Manages a run's OpenGL side: Begin makes the storage on first use and points OpenGL at it, Draw
 * sends and empties what has been gathered, and End draws the rest and switches off the arrays
 * that Begin switched on. Between the two, the header's inline methods fill the arrays and call
 * Draw when the next triangle or shape would not fit.
 */
#include "render/gl/triangle_batch.h"

#include <GL/gl.h>

void TriangleBatch::Begin(bool texCoords, bool colours, bool indexed) {
    // A run still open is drawn with its own flags before they are replaced below.
    if (open_) End();
    if (!positions_) {
        positions_ = std::make_unique<float[]>(3 * kCorners);
        texCoords_ = std::make_unique<float[]>(2 * kCorners);
        colours_ = std::make_unique<float[]>(4 * kCorners);
        indices_ = std::make_unique<unsigned short[]>(kIndices);
    }
    open_ = true;
    withTexCoords_ = texCoords;
    withColours_ = colours;
    indexed_ = indexed;
    count_ = 0;
    indexCount_ = 0;
    // The arrays never move, so they are named once a run.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, positions_.get());
    if (texCoords) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords_.get());
    }
    if (colours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, colours_.get());
    }
}

void TriangleBatch::Draw() {
    // OpenGL copies client arrays at the draw: they may be refilled at once.
    if (indexed_ && indexCount_ > 0)
        glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_SHORT, indices_.get());
    else if (!indexed_ && count_ > 0)
        glDrawArrays(GL_TRIANGLES, 0, count_);
    count_ = 0;
    indexCount_ = 0;
}

void TriangleBatch::End() {
    if (!open_) return;
    Draw();
    glDisableClientState(GL_VERTEX_ARRAY);
    if (withTexCoords_) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (withColours_) glDisableClientState(GL_COLOR_ARRAY);
    open_ = false;
}
