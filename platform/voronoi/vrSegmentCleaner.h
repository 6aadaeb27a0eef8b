#pragma once
// Making the engine's rounded input a valid input of the diagram builder.
//
// The builder computes the diagram of integer points and segments exactly, but
// only for segments that meet nowhere except at shared end points. Rounding the
// input to the integer grid can make segments that were apart touch, and real
// artwork has overlapping shapes. So, on the integer coordinates:
//   - a segment whose ends coincide is dropped;
//   - a segment that repeats another (same ends, either way round) is dropped;
//   - two segments that cross are both split at the rounded crossing point;
//   - a segment that an end point (or a lone point) touches inside, or that
//     overlaps a collinear one, is split at those points.
// The pieces are appended to the segment table with the data and arc of the split
// segment (the first piece keeps the segment's index); crossing points are
// appended to the point table. Since a rounded crossing point can make a new
// touch, the search runs again on its own result, a few rounds at most.
//
// Candidate pairs come from a uniform grid over the input (each segment entered
// in the cells its line passes), so clean input costs one linear pass.
#include <string>

struct vrVoronoiTables;

// Works on the integer coordinates (ix, iy); points 0 and 1 are frame slots and
// take no part. False, with `problem` set, when the input is still not clean
// after the last round.
bool vrCleanSegments(vrVoronoiTables& t, std::string& problem);
