// Result codes of every exact-model build and test operation.
#pragma once

enum ExactResult : int {
    kExactOk = 10,
    kExactErrModelMemory = 11,    // adding a triangle or building the tree
    kExactErrContactMemory = 12,  // growing the contact list or the descent stack
    kExactErrNotBuilt = 13,       // a test given a model that is not built
    kExactErrSequence = 14,       // StartBuild on a begun model, AddTriangle on a built one
    kExactErrEmpty = 15,          // FinishBuild without triangles
};
