#pragma once
// The program's side of the nesting engine (nsEngine.h): one connection opens the
// engine, hands it the part types and sheet types with their outlines, the
// parameters and the callbacks, runs one nesting order and turns the engine's
// answers into placed instances, each with its sheet number and transform.
//
//   nestConnection c(title, &bar);                    // opens the engine
//   c.SetPartList(std::move(parts));  c.AddSheet(std::move(sheet));
//   if (const nestNestedPartList* placed = c.Nest(&params)) ... // each with Transform()
//
// The nesting form builds the records, owns the connection for one run and
// turns the placed instances into design objects before the connection ends.
//
// Outlines reach the engine as closed chains of lines: contours are walked at the
// chord tolerance (0.05 mm, 0.002 in), points closer than 10 x the units
// tolerance to the last one sent are dropped and a closing line is added when the
// walk ends further than 0.00001 from the start.
//
// Failure is sticky: after a failed engine call, an engine message of code 3, an
// unknown part name, refused input or a failed allocation every later step fails
// without calling the engine. Nest answers null for every failure, also when the
// engine places nothing. Sizes, gaps and angles that are not finite, and sheets
// that are empty or not finite, are refused before the engine runs.
//
// One connection at a time (a second one is born failed); the engine calls back
// into the current connection from inside the connection's own calls. User-
// interface thread only.
#include <memory>
#include <string>
#include <vector>

#include "geMatrix.h"
#include "utUuid.h"

class utProgressBar;
class vdContour;
class vdContourGroup;

// One part type.
class nestPartData {
public:
    // From one contour (taken over): valid when it is closed, not empty, not a
    // single point and 1 <= quantity <= maxQuantity. Kind 0, nil source.
    nestPartData(std::unique_ptr<vdContour> contour, int quantity, int maxQuantity, int thirdCode);
    // From a group (taken over): valid when it is not empty and 1 <= quantity <=
    // maxQuantity; without wholeObject the source is the group's UUID.
    nestPartData(std::unique_ptr<vdContourGroup> group, int kind, int quantity, int maxQuantity, bool wholeObject,
                 int thirdCode);
    ~nestPartData();
    nestPartData(const nestPartData&) = delete;
    nestPartData& operator=(const nestPartData&) = delete;

    // Restarts the running number of part names (the form does, once per run).
    static void RestartNumbering();

    bool IsValid() const { return geometry != nullptr; }

    // "<running number> <source UUID>": unique within a run, the same on every run.
    std::string name;
    int kind = 0;  // how the form places its instances (0 to 3)
    int quantity = 1;
    int maxQuantity = 1;
    bool flag = false;
    double width = 0.0;
    double height = 0.0;
    double rotationStep = 90.0;  // degrees; 360: no rotation
    char code = 'N';
    int secondCode = 2;
    int thirdCode = 1;
    int mirrorAllowed = 0;
    bool wholeObject = false;
    utUuid source{};
    std::unique_ptr<vdContourGroup> geometry;  // null when invalid

private:
    void NameAndMeasure();
};

// One sheet type.
class nestSheetData {
public:
    // A plain rectangle.
    nestSheetData(const std::string& name, int quantity, double width, double height, double thickness,
                  double borderGap, int startCorner, char direction);
    // A shaped sheet: its size is the geometry's box (0 when that is invalid).
    nestSheetData(const std::string& name, int quantity, std::unique_ptr<vdContourGroup> geometry, double thickness,
                  double borderGap, int startCorner, char direction);
    ~nestSheetData();
    nestSheetData(const nestSheetData&) = delete;
    nestSheetData& operator=(const nestSheetData&) = delete;

    std::string name;
    int quantity = 999;
    double width = 0.0;
    double height = 0.0;
    double thickness = 0.0;
    double borderGap = 0.0;
    int startCorner = 1;   // 1 to 4
    char direction = 'X';  // 'X' or 'Y'
    char code = 'N';
    std::unique_ptr<vdContourGroup> geometry;  // null: a rectangle
};

// One placed instance of a part type.
struct nestNestedPart {
    const nestPartData* part = nullptr;  // the connection's, not owned
    double values[7] = {};               // [2], [3] translation, [6] angle in degrees
    int flags[2] = {};                   // [0] non-zero when mirrored
    geMatrix3 transform = IdentityMatrix2D();  // T x R x M
    int sheet = 1;                       // from 1
};

// The nesting parameters, held by the form.
struct nestParameters {
    explicit nestParameters(bool millimetres);
    double toolDiameter = 0.0;
    double clearanceGap = 0.0;
    bool partInPart = true;
    bool canRotate = true;
    double rotationStepAngle = 45.0;
    bool canMirror = false;
    bool partInPart2 = true;
    double resolution = 0.5;  // 0.5 mm, 0.01968503937 in
};

using nestPartList = std::vector<std::unique_ptr<nestPartData>>;
using nestNestedPartList = std::vector<std::unique_ptr<nestNestedPart>>;

// The transform of a placed instance: mirror in X (when mirrored), then rotate
// about the origin by `angle` degrees, then translate by (x, y).
geMatrix3 nestInstanceTransform(double x, double y, double angle, bool mirrored);

class nestConnection {
public:
    // Becomes the current connection and opens the engine; refused (born failed,
    // never current) while another connection is current. Title may be null.
    nestConnection(const char* title, utProgressBar* progress);
    ~nestConnection();
    nestConnection(const nestConnection&) = delete;
    nestConnection& operator=(const nestConnection&) = delete;

    // The connection the engine's callbacks reach (null when none).
    static nestConnection* Current();

    bool Failed() const { return failed_; }
    // Sends the part types; the connection owns the list in every case.
    bool SetPartList(std::unique_ptr<nestPartList> list);
    bool AddSheet(std::unique_ptr<nestSheetData> sheet);
    // Sends the parameters and sheets and runs the order: the placed instances, or
    // null on failure (also when nothing is placed).
    const nestNestedPartList* Nest(const nestParameters* parameters);

    int HighestSheet() const { return sheetCounter_; }
    int TotalQuantity() const { return total_; }
    const nestPartList* Parts() const { return parts_.get(); }
    const std::vector<std::unique_ptr<nestSheetData>>& Sheets() const { return sheets_; }

    // The engine's callbacks (public for the engine's function pointers).
    int OnProgress(int kind, const char* text);
    int OnPartGeometry(const char* name);
    int OnSheetGeometry(const char* name);
    int OnSheetResult(int sheets);
    void Fail() { failed_ = true; }

private:
    void Open();
    bool SendOutline(const vdContourGroup& geometry);
    bool RefuseBadInput(const nestParameters& parameters);

    bool failed_ = false;
    bool current_ = false;
    std::vector<std::unique_ptr<nestSheetData>> sheets_;
    std::unique_ptr<nestPartList> parts_;
    nestNestedPartList results_;
    int sheetCounter_ = 0;
    double chordTolerance_ = 0.05;
    double minimumStep_ = 0.01;
    std::string title_;
    utProgressBar* progress_ = nullptr;
    int total_ = 0;
    int placed_ = 0;
    bool placing_ = false;
};
