// The stages of the tree build: triangle moments, the principal axes of
// their covariance, and the box fitted to a single triangle.
#pragma once

#include "collision/exact_model.h"

// Moments of one triangle or, as an accumulator, of a set.
struct TriangleMoments {
    float area;            // accumulator: the sum of areas
    ExactVector centroid;  // accumulator: the sum of area × centroid
    ExactMatrix second;    // second moments (accumulator: their sum), symmetric
};

void ComputeTriangleMoments(TriangleMoments& out, const ExactVector& p, const ExactVector& q,
                            const ExactVector& r);
void ClearMoments(TriangleMoments& acc);
void AccumulateMoments(TriangleMoments& acc, const TriangleMoments& m);
ExactVector MomentsMean(const TriangleMoments& acc);
ExactMatrix MomentsCovariance(const TriangleMoments& acc);

// Cyclic threshold Jacobi eigen-decomposition of the symmetric matrix `a`:
// eigenvectors as columns and eigenvalues. Reads only the diagonal and the
// upper triangle, and overwrites the upper triangle. Returns the sweeps
// used; after 50 without convergence it writes a line to standard error,
// leaves both outputs alone and returns 50.
int JacobiEigen(ExactMatrix& vectors, ExactVector& values, ExactMatrix& a);
inline constexpr int kJacobiMaxSweeps = 50;

// JacobiEigen, then the column of the largest eigenvalue swapped into
// column 0. Returns the sweeps; `axes` is written only when they are fewer
// than kJacobiMaxSweeps.
int PrincipalAxes(ExactMatrix& axes, const ExactMatrix& covariance);

// A leaf box in model coordinates: first axis along the triangle's longest
// edge, third along its normal.
void FitTriangleBox(ExactBox& box, const ExactTriangle& t, std::uint32_t triangleIndex);
