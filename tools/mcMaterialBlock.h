#pragma once
// The job's block of material: its units, its extent, where the XY origin of the
// machine coordinates lies on it and where Z zero lies.
//
// Every depth below the material surface becomes an absolute Z through this
// object:
//
//     mcMaterialBlock& block = GetAppMaterialBlock();
//     block.Setup(true, 600, 400, 18, mcMBXYOrigin::CENTRE, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
//     double z = block.GetZBelowSurface(5.0);   // -5
//
// Lengths are in the block's own units (`InMM`). An empty box means that no
// material is defined; the derived sizes are then 0. For a rotary job the same
// box is the material before it is wrapped: its thickness is the cylinder's radius.
//
// Stored form (class "mcMaterialBlock", schema 1), version 5: int32 5, u8 InMM,
// u8 1 when Z zero is on the surface, six doubles minX minY minZ maxX maxY maxZ,
// int32 XYOrigin, int32 ZOrigin. Versions 1 to 4 are read (see Serialize).
//
// The job's block is process-wide (GetAppMaterialBlock); it decides the job's
// units for the whole program (IsAppInMM, utAppShell.h) from the moment this
// library loads. User-interface thread only.
#include <cstdint>
#include <string>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"

// Where the XY origin point lies on the block. Stored as int32; a file may hold
// any value, which places the origin at the bottom-left corner. The kinds are
// plain ints in a scope of their own, since the fields must hold what files hold.
struct mcMBXYOrigin {
    enum : std::int32_t {
        BLC = 0,     // bottom-left corner
        BRC = 1,     // bottom-right corner
        TRC = 2,     // top-right corner
        TLC = 3,     // top-left corner
        CENTRE = 4,  // the middle
    };
};

// Where Z zero lies. Stored as int32; any other value places the box at Z 0 to 0.
struct mcMBZOrigin {
    enum : std::int32_t {
        Z_TOP = 0,     // on the top surface: Z from -T to 0
        Z_CENTRE = 1,  // in the middle: -T/2 to T/2
        Z_BOTTOM = 2,  // on the table: 0 to T
    };
};

class mcMaterialBlock : public arObject {
    AR_DECLARE_SERIAL(mcMaterialBlock)
public:
    // An empty box in inches, both origins 0.
    mcMaterialBlock() = default;
    mcMaterialBlock(const mcMaterialBlock&) = default;
    mcMaterialBlock& operator=(const mcMaterialBlock&) = default;
    ~mcMaterialBlock() override = default;

    bool InMM = false;
    geBox3 Box;
    std::int32_t XYOrigin = mcMBXYOrigin::BLC;
    std::int32_t ZOrigin = mcMBZOrigin::Z_TOP;

    bool IsDefined() const { return !Box.IsInvalid(); }
    double GetWidth() const;
    double GetHeight() const;
    double GetThickness() const;

    // False, with nothing changed, for a width, height or thickness of 0 or less
    // (or not a number). Otherwise places the block by the two origin kinds so
    // that `originPoint` is its XY origin.
    bool Setup(bool inMM, double width, double height, double thickness, std::int32_t xyOrigin,
               const gePoint2& originPoint, std::int32_t zOrigin);
    // Keeps the XY extent and re-places Z for the new thickness; false for a
    // thickness of 0 or less or an empty box.
    bool SetThickness(double thickness);
    // Re-places Z for the current thickness; nothing when unchanged.
    void SetZOrigin(std::int32_t zOrigin);
    // Moves the block so that `originPoint` is the origin of the new kind; false
    // for an empty box.
    bool SetXYOrigin(std::int32_t xyOrigin, const gePoint2& originPoint);
    // Nothing when the units are already those. With `scale` and a defined block,
    // the corner and sizes are converted and the block set up again about the
    // converted origin; otherwise only the flag changes.
    void SetUnits(bool inMM, bool scale);

    // The XY origin point; invalid (DBL_MAX) for an empty box.
    gePoint2 GetXYOrigin() const;
    // The Z of the top surface: 0, T/2 or T by the Z origin (0 for an empty box).
    double GetSurfaceZ() const;
    // Absolute Z of a height above, or a depth below, the surface.
    double GetZAboveSurface(double height) const;
    double GetZBelowSurface(double depth) const;
    // The depth below the surface of an absolute Z.
    double GetDepthBelowSurface(double z) const;

    // Reading throws arException "mcMaterialBlock::Serialize - wrong version"
    // for a version above 5. Non-finite corners read as an empty box.
    void Serialize(arArchive& ar) override;

    // Profile section keys "InMM", "ZOrigin", "XYOrigin", "MinX" ... "MaxZ".
    // Saving an empty block writes nothing, so the section keeps the last defined
    // block. Loading also understands the older "ZOriginOnSurface" and
    // "XYOriginInBlc" and gives missing corners a default block.
    void SaveParameters(const std::string& section) const;
    void LoadParameters(const std::string& section);

private:
    void PlaceBox(double x0, double y0, double width, double height, double thickness);
    void SetBoxFromCorners(const gePoint3& a, const gePoint3& b);
};

// The job's block, process-wide, alive as long as the process. It starts empty
// and in millimetres; the application loads it from "NewFileMaterialBlock".
mcMaterialBlock& GetAppMaterialBlock();
// The job's block has a size.
bool IsMaterialBlockDefined();
// Empties the job's block and sets it to millimetres, its start-up state (tests).
void ResetAppMaterialBlock();
