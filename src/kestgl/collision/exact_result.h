// Result codes of every exact-model build and test operation.
#pragma once

enum ExactResult : int {
    EXACT_OK = 10,
    EXACT_ERR_MODEL_MEMORY = 11,    // adding a triangle or building the tree
    EXACT_ERR_CONTACT_MEMORY = 12,  // growing the contact list or the descent stack
    EXACT_ERR_NOT_BUILT = 13,       // a test given a model that is not built
    EXACT_ERR_SEQUENCE = 14,        // StartBuild on a begun model, AddTriangle on a built one
    EXACT_ERR_EMPTY = 15,           // FinishBuild without triangles
};
