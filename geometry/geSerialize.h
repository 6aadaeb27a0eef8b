#pragma once
// The one archive form of points, boxes and matrices, shared by every class that
// stores them: raw little-endian doubles, no version of their own. Each writes
// when the archive is storing and reads otherwise.
class arArchive;
class gePoint2;
class gePoint3;
class geBox2;
class geMatrix3;
class geMatrix4;

void SerializePoint2(gePoint2& p, arArchive& ar);    // x, y
void SerializePoint3(gePoint3& p, arArchive& ar);    // x, y, z
// Stores the minimum then the maximum corner. Loading makes the box empty and
// merges each corner whose x and y both differ from DBL_MAX, so an empty box
// loads empty.
void SerializeBox2(geBox2& b, arArchive& ar);
void SerializeMatrix3(geMatrix3& m, arArchive& ar);  // nine doubles, row by row
void SerializeMatrix4(geMatrix4& m, arArchive& ar);  // sixteen doubles, row by row
